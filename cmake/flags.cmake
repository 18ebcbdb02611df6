# Warnings as errors where CI builds (scripts/test turns this on for the Linux
# build): a new warning fails the submission instead of piling up.
option(TAMBERLUNE_WERROR "Treat warnings in our own targets as errors" OFF)

# One place for the warnings every target of ours gets.
function(tamberlune_flags target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
    -Wno-missing-field-initializers)
  if(TAMBERLUNE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # Under the sanitizers' instrumentation GCC's flow analysis sees
    # uninitialised reads inside the standard library's own headers
    # (std::regex's std::function); the plain build keeps them as errors.
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()
