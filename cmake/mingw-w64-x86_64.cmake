# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The posix thread variant of the
# compilers: the default (win32) one has no std::thread or std::mutex, which the mixer needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KZ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KZ_MINGW}-windres)
set(CMAKE_AR ${KZ_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KZ_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# A program needs no DLL of the compiler's own (libstdc++, libgcc, winpthread): they are linked in.
# The game's libraries stay DLLs: only their import libraries are installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers come from the mingw sysroot and from the cross-built dependencies
# (KZ_WINDOWS_DEPS, their install prefix), never from the build machine's own /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${KZ_MINGW} ${KZ_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KZ_WINDOWS_DEPS)
if(KZ_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${KZ_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Test programs run under wine (scripts/run-tests sets up its prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
