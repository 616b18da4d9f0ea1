# CMake toolchain file: Windows x64 programs built on Linux with MinGW-w64.
#
# The -posix compilers are used because std::thread needs the posix
# threading model. With ICD_WIN_DEPS (a CMake or environment variable) naming
# the prefix that scripts/windows/deps builds, find_package() and
# pkg_check_modules() find the libraries there and in MinGW's own sysroot, and
# never the build machine's Linux libraries:
#
#   cmake -G Ninja -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DICD_WIN_DEPS=<prefix>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ICD_MINGW_TRIPLET x86_64-w64-mingw32)
set(ICD_MINGW_SYSROOT /usr/${ICD_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${ICD_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ICD_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ICD_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${ICD_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${ICD_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

if(NOT ICD_WIN_DEPS AND DEFINED ENV{ICD_WIN_DEPS})
  set(ICD_WIN_DEPS "$ENV{ICD_WIN_DEPS}")
endif()
# try_compile() projects read this file again; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ICD_WIN_DEPS)

# A set() here would hide a -DCMAKE_FIND_ROOT_PATH from the command line, so
# the prefix is added to the list instead.
set(CMAKE_FIND_ROOT_PATH ${ICD_MINGW_SYSROOT})
if(ICD_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${ICD_WIN_DEPS}")
  # There is no x86_64-w64-mingw32-pkg-config: the host's pkg-config is
  # pointed at the Windows .pc files only (else it finds Linux libraries).
  set(ENV{PKG_CONFIG_LIBDIR}
      "${ICD_WIN_DEPS}/lib/pkgconfig:${ICD_WIN_DEPS}/share/pkgconfig:${ICD_MINGW_SYSROOT}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "${ICD_MINGW_SYSROOT}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's CMake packages for a cross build need the build machine's Qt tools
# (moc, rcc, uic) of the same version: Debian's qt6-base-dev(-tools).
if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "Qt of the build machine")
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
