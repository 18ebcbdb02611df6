# Turns the files under assets/embed/ into a generated C++ source with one
# byte array each, looked up by name through src/assets/embedded.h.
function(tamberlune_embed target)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/embed/*")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/embedded_data.cpp")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${_out} -DROOT=${PROJECT_SOURCE_DIR}/assets/embed
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_gen.cmake
    DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/embed_gen.cmake
    COMMENT "Embedding assets")
  target_sources(${target} PRIVATE "${_out}")
endfunction()
