# Cross-build for 32-bit x86 Linux with Debian's cross compilers (package
# g++-i686-linux-gnu), with the floating-point flags of the 32-bit Windows DLL: the
# arithmetic uses the SSE2 unit, not the x87 stack with its 80-bit registers, so every
# double is rounded to 64 bits at each step exactly as in the 64-bit builds. Its programs
# run under QEMU's user-mode emulator (package qemu-user), which needs no 32-bit support
# from the kernel.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(_triple i686-linux-gnu)

set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The cross compilers' own 32-bit C library and headers; nothing from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
