# What is built for the host: the tools, and with VORIX_TESTS the tests and fuzzers.
option(VORIX_TESTS "Build the tests and fuzzers, with sanitizers" OFF)

add_compile_options(-Wno-unknown-attributes)  # those that steer GCC on the target
if(VORIX_TESTS)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(-O1 -fno-omit-frame-pointer ${sanitizers})
  # ASan's fixed layout can collide with a position-independent executable's random address.
  add_link_options(-no-pie ${sanitizers})
else()
  add_compile_options(-O2)
endif()

add_library(vorix_decoder ${decoder_sources})

add_library(vorix_tools tools/elf_file.cpp tools/files.cpp tools/image_builder.cpp
            tools/image_check.cpp tools/process.cpp tools/qemu.cpp)
target_link_libraries(vorix_tools PUBLIC vorix_decoder)
target_compile_definitions(vorix_tools PUBLIC SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           TARGET_LIBFDT_DIR="${target_libfdt}")

foreach(tool make-image boot-demo bench)
  string(REPLACE - _ source tools/${tool}.cpp)
  add_executable(${tool} ${source})
  target_link_libraries(${tool} vorix_tools)
endforeach()

if(VORIX_TESTS)
  add_library(vorix_boot boot/ram_base.cpp boot/tree_walk.cpp)
  target_link_libraries(vorix_boot PUBLIC fdt)
  add_library(vorix_efi ${efi_sources})
  target_link_libraries(vorix_efi PUBLIC vorix_boot)
  foreach(library vorix_decoder vorix_efi)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()

  enable_testing()
  add_subdirectory(tests)
endif()
