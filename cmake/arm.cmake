# The toolchain for the target: freestanding, position-independent ARMv7-A code with no library.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Set outright, so that the host's CXXFLAGS and LDFLAGS stay out, and an edit here reaches a tree
# that is configured already.
set(machine "-march=armv7-a -marm -mfloat-abi=soft -mno-unaligned-access")
set(CMAKE_ASM_FLAGS "${machine}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS "${machine} -fno-short-enums -fPIC -ffreestanding -fno-exceptions -fno-rtti"
    CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "-nostdlib" CACHE STRING "" FORCE)
