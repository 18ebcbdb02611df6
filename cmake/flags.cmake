# One place for the warnings every target of ours gets.
function(tamberlune_flags target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
    -Wno-missing-field-initializers)
endfunction()

# Adds the sources of one component folder (non-recursive) to a target.
function(tamberlune_sources target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  target_sources(${target} PRIVATE ${_srcs})
endfunction()
