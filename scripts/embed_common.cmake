# Shared steps of the build-time embedding scripts.

# Stops the build when a text holds the delimiter of the raw string it is embedded in.
function(refuse_delimiter text delimiter name)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the raw string delimiter")
  endif()
endfunction()

# Writes the generated file only when its text changed, so an unchanged tree rebuilds nothing.
function(write_if_changed output body)
  if(EXISTS "${output}")
    file(READ "${output}" old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL body)
    file(WRITE "${output}" "${body}")
  endif()
endfunction()
