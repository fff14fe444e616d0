// The fake's protocols. A handle is the address of what it stands for in FakeFirmware.
#include <algorithm>
#include <memory>
#include <utility>

#include "efi/uefi/load_file.h"
#include "efi/uefi/rng.h"
#include "tests/support/fake_firmware.h"

using fake::firmware;
using fake::require;

namespace {

// Written down apart from the stub's own, as no boot on real firmware would show a wrong digit.
constexpr EFI_GUID console_out_device =
    make_guid(0xd3b36f2c, 0xd551, 0x11d4, 0x9a46, 0x0090273fc14d);
constexpr EFI_GUID raw_algorithm = make_guid(0xe43176d7, 0xb6e8, 0x4827, 0xb784, 0x7ffdc4b68561);

// Interfaces made on request, which live as long as the firmware.
std::vector<std::shared_ptr<void>> interfaces;

// Each request makes a new object. The vector holds pointers, so its growth does not move the
// objects, and a shared_ptr to void still destroys the type it was made with.
template <typename Interface, typename Source>
Interface* make_interface(Source& source) {
  return static_cast<Interface*>(
      interfaces.emplace_back(std::make_shared<Interface>(source)).get());
}

// The root folder if it has no file. Reads come in pieces, as they may.
struct OpenFile : EFI_FILE_PROTOCOL {
  explicit OpenFile(const FakeFirmware::File* source) : EFI_FILE_PROTOCOL{}, file(source) {
    Open = open;
    Close = close;
    Read = read;
    GetInfo = get_info;
    // The root folder counts as an open object too, so the stub has to close it as well as the
    // files.
    ++firmware().open_objects;
  }

  static OpenFile& of(EFI_FILE_PROTOCOL* self) {
    // This can be checked after Close because the object itself stays alive until
    // forget_protocols. A second Close aborts here as well.
    require(static_cast<OpenFile*>(self)->is_open, "use of a closed file");
    return *static_cast<OpenFile*>(self);
  }

  static EFI_STATUS open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** result, const char16_t* name,
                         uint64_t mode, uint64_t attributes) {
    ENTER_SERVICE("Open");
    // Files can be opened only from the root, by their full name in the map.
    require(of(self).file == nullptr && mode == 1 && attributes == 0, "Open other than to read");
    if (!firmware().files.contains(name)) {
      return EFI_NOT_FOUND;
    }
    // The name is known to exist, so the lookup inserts nothing. The pointer stays valid when
    // other files are added, as a map does not move its entries.
    const FakeFirmware::File* found = &firmware().files[name];
    *result = make_interface<OpenFile>(found);
    return EFI_SUCCESS;
  }

  static EFI_STATUS close(EFI_FILE_PROTOCOL* self) {
    // The file is closed before a status is chosen, so a Close that reports a failure still
    // settles the count.
    of(self).is_open = false;
    --firmware().open_objects;
    return fake::enter("Close");
  }

  static EFI_STATUS read(EFI_FILE_PROTOCOL* self, UINTN* size, void* buffer) {
    ENTER_SERVICE("Read");
    // A file of 7000 bytes read with a large buffer arrives as 3000, 3000 and 1000 bytes, then 0
    // at the end. The contents decide this and not claimed_size, so a file that claims more than
    // it has ends early.
    const auto rest = std::span(of(self).file->contents).subspan(of(self).position);
    *size = std::min<size_t>({*size, rest.size(), 3000});
    std::ranges::copy(rest.first(*size), static_cast<uint8_t*>(buffer));
    of(self).position += *size;
    return EFI_SUCCESS;
  }

  static EFI_STATUS get_info(EFI_FILE_PROTOCOL* self, const EFI_GUID*, UINTN* size, void* buffer) {
    ENTER_SERVICE("GetInfo");
    const FakeFirmware::File& file = *of(self).file;
    require(*size == 0x250, "GetInfo with another buffer size");
    // Filled with a pattern first, so fields that are not set below hold 0xA5 bytes rather than
    // convenient zeros.
    memset(buffer, 0xA5, *size);
    *size = sizeof(EFI_FILE_INFO) + 4;
    auto& info = *static_cast<EFI_FILE_INFO*>(buffer);
    info.FileSize = file.claimed_size.value_or(file.contents.size());
    // Of the two values only the folder's has bit 0x10, which is EFI_FILE_DIRECTORY.
    info.Attribute = file.is_folder ? 0x11 : 0x27;
    return EFI_SUCCESS;
  }

  const FakeFirmware::File* file;
  size_t position = 0;
  bool is_open = true;
};

EFI_STATUS open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** root) {
  ENTER_SERVICE("OpenVolume");
  // A named variable, because make_interface takes its source by reference and OpenFile needs a
  // pointer of this type. Null marks the root.
  const FakeFirmware::File* none = nullptr;
  *root = make_interface<OpenFile>(none);
  return EFI_SUCCESS;
}

EFI_STATUS load_initrd(EFI_LOAD_FILE2_PROTOCOL*, const EFI_DEVICE_PATH_PROTOCOL* path,
                       bool boot_policy, UINTN* size, void* buffer) {
  ENTER_SERVICE("LoadFile");
  // LocateDevicePath moves the path past the node that it matched, so the caller must pass on the
  // end node found there, not the path that it started with.
  require(path->Type == 0x7F && !boot_policy, "LoadFile without the rest of the path");
  const FakeFirmware::File& initrd = *firmware().initrd;
  const uint32_t needed = initrd.claimed_size.value_or(initrd.contents.size());
  // A call with size 0 learns the needed size and fails, and a second one with a buffer gets the
  // data. If claimed_size is 100 and the contents are 60 bytes, the buffer must hold 100 but the
  // size finally reported is 60.
  if (std::exchange(*size, needed) < needed) {
    return EFI_BUFFER_TOO_SMALL;
  }
  std::ranges::copy(initrd.contents, static_cast<uint8_t*>(buffer));
  *size = initrd.contents.size();
  return EFI_SUCCESS;
}

struct GraphicsOutput : EFI_GRAPHICS_OUTPUT_PROTOCOL {
  explicit GraphicsOutput(FakeFirmware::Display& source)
      : EFI_GRAPHICS_OUTPUT_PROTOCOL{query_mode, set_mode, nullptr, &mode}, display(source) {
    show(display.current);
  }

  void show(uint32_t number) {
    display.current = number;
    // The mode information points into the vector of the display, so a test must not add or remove
    // modes while an interface is in use. A number out of range throws from at().
    mode = {static_cast<uint32_t>(display.modes.size()), number, &display.modes.at(number), 36,
            display.base};
  }

  static EFI_STATUS query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t number, UINTN*,
                               ::Mode** info) {
    ENTER_SERVICE("QueryMode");
    *info = new (firmware().memory.allocate_pool(EfiLoaderData, sizeof(::Mode)))::Mode(
        static_cast<GraphicsOutput*>(self)->display.modes.at(number));
    return EFI_SUCCESS;
  }

  static EFI_STATUS set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, uint32_t number) {
    ENTER_SERVICE("SetMode");
    static_cast<GraphicsOutput*>(self)->show(number);
    return EFI_SUCCESS;
  }

  // A reference, so a mode that is set here can be read from FakeFirmware afterwards and is the
  // starting mode of interfaces made later.
  FakeFirmware::Display& display;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode{};
};

struct PciIo : EFI_PCI_IO_PROTOCOL {
  explicit PciIo(FakeFirmware::PciDevice& source) : EFI_PCI_IO_PROTOCOL{}, device(source) {
    Pci = {read, write};
    // Only the bus number is written; the other outputs keep what the caller put there.
    GetLocation = [](EFI_PCI_IO_PROTOCOL* self, UINTN*, UINTN* bus, UINTN*, UINTN*) {
      *bus = static_cast<PciIo*>(self)->device.bus;
      return fake::enter("GetLocation");
    };
  }

  // Gives a reference so that reads and writes share one check and one mapping: offset 0x04 is the
  // command word and 0x0A the class word, each accessed as a single 16-bit unit.
  static uint16_t& word(EFI_PCI_IO_PROTOCOL* self, uint32_t width, uint32_t offset, UINTN count) {
    require(width == 1 && count == 1 && (offset == 0x04 || offset == 0x0A),
            "an unexpected PCI access");
    FakeFirmware::PciDevice& device = static_cast<PciIo*>(self)->device;
    return offset == 0x04 ? device.command : device.class_word;
  }

  static EFI_STATUS read(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                         uint32_t offset, UINTN count, void* buffer) {
    ENTER_SERVICE("Pci.Read");
    *static_cast<uint16_t*>(buffer) = word(self, width, offset, count);
    return EFI_SUCCESS;
  }

  static EFI_STATUS write(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width,
                          uint32_t offset, UINTN count, void* buffer) {
    ENTER_SERVICE("Pci.Write");
    word(self, width, offset, count) = *static_cast<uint16_t*>(buffer);
    return EFI_SUCCESS;
  }

  FakeFirmware::PciDevice& device;
};

EFI_STATUS get_random(EFI_RNG_PROTOCOL*, const EFI_GUID* algorithm, UINTN size, uint8_t* out) {
  require(algorithm == nullptr || *algorithm == raw_algorithm, "an unknown RNG algorithm");
  // The byte must be set, which holds for callers that got the protocol from locate_protocol. The
  // buffer is filled even if the status chosen next is a failure.
  memset(out, *firmware().random_byte, size);
  // The two kinds of request have separate names, so a test can make the raw one fail and let the
  // default one through.
  return fake::enter(algorithm != nullptr ? "GetRNG(raw)" : "GetRNG(default)");
}

EFI_STATUS get_event_log(EFI_TCG2_PROTOCOL*, EFI_TCG2_EVENT_LOG_FORMAT format, uint64_t* first,
                         uint64_t* last, uint8_t*) {
  ENTER_SERVICE("GetEventLog");
  if (!firmware().event_logs.contains(format)) {
    return EFI_INVALID_PARAMETER;
  }
  *first = firmware().event_logs[format].first;
  *last = firmware().event_logs[format].last;
  return EFI_SUCCESS;
}

EFI_STATUS hand_out(void* interface, void** result, EFI_STATUS otherwise) {
  *result = interface;
  return interface != nullptr ? EFI_SUCCESS : otherwise;
}

void* interface_on(EFI_HANDLE handle, const EFI_GUID& protocol) {
  static EFI_SIMPLE_FILE_SYSTEM_PROTOCOL volume{0, open_volume};
  static EFI_LOAD_FILE2_PROTOCOL initrd_provider{load_initrd};
  FakeFirmware& f = firmware();
  // Handles are compared by address, so a fixed interface is found only on the member that stands
  // for its device.
  if (protocol == EFI_LOADED_IMAGE_PROTOCOL_GUID && handle == &f.image) {
    return &f.image;
  }
  if (protocol == EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID && handle == &f.files) {
    return &volume;
  }
  if (protocol == EFI_LOAD_FILE2_PROTOCOL_GUID && handle == &f.initrd) {
    return &initrd_provider;
  }
  if (protocol == EFI_PCI_IO_PROTOCOL_GUID) {
    // The handle is cast without a check, so it must be one that LocateHandle gave for this
    // protocol.
    return make_interface<PciIo>(*static_cast<FakeFirmware::PciDevice*>(handle));
  }
  auto* display = static_cast<FakeFirmware::Display*>(handle);
  if (protocol == EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID) {
    return make_interface<GraphicsOutput>(*display);
  }
  // The display is looked at only when the GUID matches, so asking other handles for an unknown
  // protocol does not read them as displays. The handle itself serves as a non-null interface.
  return protocol == console_out_device && display->is_console ? handle : nullptr;
}

EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** result) {
  ENTER_SERVICE("HandleProtocol");
  return hand_out(interface_on(handle, *protocol), result, EFI_UNSUPPORTED);
}

EFI_STATUS locate_protocol(const EFI_GUID* protocol, void*, void** result) {
  static EFI_RNG_PROTOCOL rng{nullptr, get_random};
  static EFI_TCG2_PROTOCOL tpm{nullptr, get_event_log};
  ENTER_SERVICE("LocateProtocol");
  if (*protocol == EFI_RNG_PROTOCOL_GUID) {
    // A protocol exists only if the test supplied its data: a random byte for this one, at least
    // one event log for the other.
    return hand_out(firmware().random_byte ? &rng : nullptr, result, EFI_NOT_FOUND);
  }
  return hand_out(firmware().event_logs.empty() ? nullptr : &tpm, result, EFI_NOT_FOUND);
}

template <typename Device>
EFI_STATUS list_handles(std::vector<Device>& devices, UINTN* size, EFI_HANDLE* handles) {
  const UINTN needed = devices.size() * sizeof(EFI_HANDLE);
  // With no devices the size is left alone. Otherwise it becomes the needed number of bytes, so
  // three devices need three times the size of a handle.
  if (devices.empty()) {
    return EFI_NOT_FOUND;
  }
  if (std::exchange(*size, needed) < needed) {
    return EFI_BUFFER_TOO_SMALL;
  }
  // The handles are addresses inside the vector, so it must not grow while the stub holds them.
  std::ranges::transform(devices, handles, [](Device& device) { return &device; });
  return EFI_SUCCESS;
}

EFI_STATUS locate_handle(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID* protocol, void*, UINTN* size,
                         EFI_HANDLE* handles) {
  ENTER_SERVICE("LocateHandle");
  return *protocol == EFI_PCI_IO_PROTOCOL_GUID ? list_handles(firmware().pci_devices, size, handles)
                                               : list_handles(firmware().displays, size, handles);
}

EFI_STATUS locate_device_path(const EFI_GUID*, const EFI_DEVICE_PATH_PROTOCOL** path,
                              EFI_HANDLE* handle) {
  ENTER_SERVICE("LocateDevicePath");
  // The path is moved on by one node. Its length is in bytes while the pointer counts in headers
  // of 4 bytes, so a node of 20 bytes moves it by 5. Only the low byte of the length is read,
  // which suits nodes shorter than 256 bytes.
  if (!firmware().initrd) {
    return EFI_NOT_FOUND;
  }
  *path += (*path)->Length[0] / sizeof(**path);
  *handle = &firmware().initrd;
  return EFI_SUCCESS;
}

EFI_STATUS disconnect_controller(EFI_HANDLE controller, EFI_HANDLE, EFI_HANDLE) {
  ENTER_SERVICE("DisconnectController");
  // The handle is taken to be a PCI device. The new map key below means that ExitBootServices
  // rejects a key fetched before this call.
  static_cast<FakeFirmware::PciDevice*>(controller)->connected = false;
  ++firmware().memory.map_key;  // its driver frees memory
  return EFI_SUCCESS;
}

}  // namespace

void fake::add_protocol_services(EFI_BOOT_SERVICES& services) {
  services.HandleProtocol = handle_protocol;
  services.LocateProtocol = locate_protocol;
  services.LocateHandle = locate_handle;
  services.LocateDevicePath = locate_device_path;
  services.DisconnectController = disconnect_controller;
}

// Interface pointers handed out earlier dangle after this.
void fake::forget_protocols() { interfaces.clear(); }
