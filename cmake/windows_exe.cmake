# The Windows program as it ships: its resources, its DLL imports loaded late
# through the system folder, and its debug information kept beside it.

# Import libraries of the DLLs the .exe takes that are not among Windows'
# KnownDLLs: at process start the loader would look for them in the .exe's own
# folder first, before main can narrow the search. Each one is replaced by a
# delay-import library of the same name (found first on the link line), so
# the DLL is loaded at its first call, through LoadLibrary and the search that
# main restricted to System32.
set(TAMBERLUNE_DELAY_LOADED opengl32 dwmapi winmm ksuser avrt bcrypt crypt32 secur32 iphlpapi wintrust)

function(tamberlune_delay_import_libs out_dir)
  find_program(TAMBERLUNE_DLLTOOL ${TAMBERLUNE_MINGW_HOST}-dlltool REQUIRED)
  find_program(TAMBERLUNE_NM ${TAMBERLUNE_MINGW_HOST}-nm REQUIRED)
  file(MAKE_DIRECTORY "${out_dir}")
  foreach(dll IN LISTS TAMBERLUNE_DELAY_LOADED)
    find_file(_implib_${dll} lib${dll}.a PATHS /usr/${TAMBERLUNE_MINGW_HOST}/lib NO_DEFAULT_PATH REQUIRED)
    set(_def "${out_dir}/${dll}.def")
    set(_lib "${out_dir}/lib${dll}.a")
    if(NOT EXISTS "${_lib}" OR "${_implib_${dll}}" IS_NEWER_THAN "${_lib}")
      # The functions the system's import library names, as a .def.
      execute_process(COMMAND "${TAMBERLUNE_NM}" "${_implib_${dll}}" OUTPUT_VARIABLE _syms RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "cannot list ${_implib_${dll}}")
      endif()
      string(REGEX MATCHALL "[^\n]* I __imp_[^\n]*" _imps "${_syms}")
      set(_names "")
      foreach(_line IN LISTS _imps)
        string(REGEX REPLACE ".* I __imp_" "" _name "${_line}")
        list(APPEND _names "${_name}")
      endforeach()
      list(REMOVE_DUPLICATES _names)
      list(SORT _names)
      list(JOIN _names "\n" _body)
      file(WRITE "${_def}" "LIBRARY ${dll}.dll\nEXPORTS\n${_body}\n")
      execute_process(COMMAND "${TAMBERLUNE_DLLTOOL}" --input-def "${_def}" --dllname ${dll}.dll
                              --output-delaylib "${_lib}" RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "dlltool could not make ${_lib}")
      endif()
    endif()
  endforeach()
endfunction()

function(tamberlune_windows_exe target)
  # Icon, manifest and version information.
  set(TAMBERLUNE_ICO "${PROJECT_SOURCE_DIR}/assets/windows/tamberlune.ico")
  set(TAMBERLUNE_MANIFEST "${PROJECT_SOURCE_DIR}/assets/windows/tamberlune.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/assets/windows/tamberlune.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  set_property(SOURCE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" APPEND PROPERTY OBJECT_DEPENDS
               "${TAMBERLUNE_ICO}" "${TAMBERLUNE_MANIFEST}")

  set(_delay_dir "${PROJECT_BINARY_DIR}/delayimp")
  tamberlune_delay_import_libs("${_delay_dir}")
  target_link_directories(${target} BEFORE PRIVATE "${_delay_dir}")

  # The program that ships is stripped; its DWARF stays in a .debug file beside
  # it, which the .exe names (with a checksum) for crash analysis.
  find_program(TAMBERLUNE_OBJCOPY ${TAMBERLUNE_MINGW_HOST}-objcopy REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${TAMBERLUNE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>.debug"
    COMMAND "${TAMBERLUNE_OBJCOPY}" --strip-all
            "--add-gnu-debuglink=$<TARGET_FILE:${target}>.debug" "$<TARGET_FILE:${target}>"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
    COMMENT "Keeping the debug information of ${target} beside it"
    VERBATIM)
endfunction()
