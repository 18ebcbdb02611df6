# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The posix
# thread model is the one whose libstdc++ has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMBERLUNE_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMBERLUNE_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMBERLUNE_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMBERLUNE_MINGW_HOST}-windres)
set(CMAKE_AR ${TAMBERLUNE_MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TAMBERLUNE_MINGW_HOST}-ranlib CACHE FILEPATH "")

# The libraries built by scripts/windows-deps, merged into one prefix.
if(DEFINED ENV{TAMBERLUNE_WINDOWS_DEPS})
  set(TAMBERLUNE_WINDOWS_DEPS "$ENV{TAMBERLUNE_WINDOWS_DEPS}")
elseif(EXISTS /var/cache/tamberlune-windows-deps/current)
  set(TAMBERLUNE_WINDOWS_DEPS /var/cache/tamberlune-windows-deps)
else()
  set(TAMBERLUNE_WINDOWS_DEPS "$ENV{HOME}/.cache/tamberlune-windows-deps")
endif()
set(TAMBERLUNE_WINDOWS_PREFIX "${TAMBERLUNE_WINDOWS_DEPS}/current")

set(CMAKE_FIND_ROOT_PATH "${TAMBERLUNE_WINDOWS_PREFIX}" /usr/${TAMBERLUNE_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's mingw zlib also ships an import library; the .exe links zlib in.
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} "${TAMBERLUNE_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Only system DLLs at run time: the C++ runtime, libgcc and winpthreads go in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
