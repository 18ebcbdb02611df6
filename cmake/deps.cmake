# Third-party libraries. On Linux they come from Debian's packages; the
# Windows cross build points CMAKE_PREFIX_PATH at its own mingw builds.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
if(WIN32)
  # Debian's header-only libraries, linked into the prefix by
  # scripts/windows-deps; {fmt} in its header-only mode.
  find_path(TAMBERLUNE_HEADERS nlohmann/json.hpp REQUIRED)
  add_library(fmt::fmt INTERFACE IMPORTED)
  target_include_directories(fmt::fmt INTERFACE "${TAMBERLUNE_HEADERS}")
  target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${TAMBERLUNE_HEADERS}")
  set(OPENSSL_USE_STATIC_LIBS TRUE)
else()
  find_package(fmt REQUIRED)
  find_package(nlohmann_json 3.11 REQUIRED)
endif()
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
# libdeflate: whole-buffer inflate where the output length is known (no CMake
# package in Debian's 1.14; the Windows build has the static archive).
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
add_library(libdeflate::libdeflate UNKNOWN IMPORTED)
set_target_properties(libdeflate::libdeflate PROPERTIES
  IMPORTED_LOCATION "${LIBDEFLATE_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${LIBDEFLATE_INCLUDE_DIR}")
find_package(BZip2 REQUIRED)
find_package(PNG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenGL REQUIRED)
find_package(glfw3 3.3 REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
if(NOT WIN32)
  pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse-simple libpulse)
endif()

if(NOT TARGET imgui_gl)
  if(WIN32)
    # Built from Dear ImGui's sources by scripts/windows-deps.
    find_library(IMGUI_LIB imgui REQUIRED)
    find_path(IMGUI_INCLUDE imgui.h PATH_SUFFIXES imgui REQUIRED)
    find_package(Freetype REQUIRED)
    add_library(imgui_gl INTERFACE)
    target_include_directories(imgui_gl INTERFACE "${IMGUI_INCLUDE}" "${IMGUI_INCLUDE}/backends")
    target_link_libraries(imgui_gl INTERFACE "${IMGUI_LIB}" glfw OpenGL::GL Freetype::Freetype ZLIB::ZLIB)
  else()
    # Debian's libimgui-dev: a static library that carries the GLFW,
    # OpenGL 3 and FreeType parts.
    find_library(IMGUI_LIB NAMES libimgui.a imgui REQUIRED)
    find_library(STB_LIB NAMES libstb.a stb REQUIRED)
    find_package(Freetype REQUIRED)
    add_library(imgui_gl INTERFACE)
    target_include_directories(imgui_gl INTERFACE /usr/include/imgui /usr/include/imgui/backends)
    target_link_libraries(imgui_gl INTERFACE "${IMGUI_LIB}" "${STB_LIB}" glfw OpenGL::GL Freetype::Freetype ${CMAKE_DL_LIBS})
  endif()
endif()
