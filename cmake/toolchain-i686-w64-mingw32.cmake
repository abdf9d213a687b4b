# Cross build for 32-bit Windows with MinGW-w64 (the -posix compilers, for std::thread),
# tests run under Wine through scripts/wine_run.sh.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DCMAKE_PREFIX_PATH="<fftw>;<gtest>"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VARNEL_WIN_HOST i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VARNEL_WIN_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNEL_WIN_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNEL_WIN_HOST}-windres)
set(CMAKE_OBJDUMP ${VARNEL_WIN_HOST}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNEL_WIN_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config sees only the libraries built for this target (FFTW from the cache).
set(ENV{PKG_CONFIG_LIBDIR} "")
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  if(EXISTS "${prefix}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${prefix}/lib/pkgconfig")
  endif()
endforeach()

get_filename_component(_varnel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_varnel_root}/scripts/wine_run.sh")
