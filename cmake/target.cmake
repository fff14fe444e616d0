# What is built for ARM. The image itself is linked by tools/image_builder.cpp, once its payload
# is known.
enable_language(ASM)

set(cxx_options
  -Os -ffunction-sections -fdata-sections
  -fno-move-loop-invariants  # ARM has too few registers to hold them
  -include ${PROJECT_SOURCE_DIR}/lib/visibility.h
  -fno-tree-loop-distribute-patterns)  # or memset's own loop becomes a call of memset
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${cxx_options}>"
                    "$<$<COMPILE_LANGUAGE:ASM>:-Wa,--fatal-warnings>")
include_directories(SYSTEM ${target_libfdt}/usr/include)

add_library(vorix_lib lib/divide.cpp lib/string.cpp)
add_library(vorix_unpack boot/unpack.cpp ${decoder_sources})
add_library(vorix_boot image/header.S boot/entry.S boot/caches.S boot/hyp_stub.S boot/cpu.S
            boot/stack_guard.S boot/halt.cpp boot/ram_base.cpp boot/tree_walk.cpp)
add_library(vorix_efi ${efi_sources})

# The stub runs before the zero-initialised data is cleared, and its variables outlive that.
target_compile_options(vorix_efi PRIVATE -fno-zero-initialized-in-bss)

# These two come out markedly smaller as one translation unit each, of which only the symbols marked
# [[gnu::used]] or REACHED_THROUGH_GOT are seen from outside. -Os suits the decoder too: its hot
# loops are unrolled in the source, and spill more registers under -O2.
foreach(library vorix_unpack vorix_efi)
  set_target_properties(${library} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${library} PRIVATE -fwhole-program -fipa-pta -fbuiltin)
endforeach()

# A position-independent program that is entered at its first byte: NAME.elf and NAME.bin.
function(add_raw_program name)
  set(script ${PROJECT_SOURCE_DIR}/demo/raw_program.ld)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX .elf LINK_DEPENDS ${script}
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_link_options(${name} PRIVATE -T ${script} -Wl,--gc-sections,-z,noexecstack)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${PROJECT_BINARY_DIR}/${name}.bin
    VERBATIM)
endfunction()

add_raw_program(demo_kernel demo/start.S demo/report.cpp demo/print.cpp demo/tree_report.cpp
                demo/table_report.cpp efi/console/digits.cpp efi/console/format.cpp)
target_link_libraries(demo_kernel vorix_boot vorix_lib)

add_subdirectory(tests/target)
