# Runs the content tool into a scratch folder and compares every file of the
# manifest with the tree the build made: the tool must write the same bytes
# on every run.
#   cmake -DTOOL=<zorvane_content> -DREFERENCE=<Resources> -DMANIFEST=<inc> -DSCRATCH=<dir> -P CheckSameBytes.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${TOOL}" --out "${SCRATCH}/Resources" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the content tool failed (${rc})")
endif()
file(STRINGS "${MANIFEST}" entries REGEX "^ZV_[A-Z]+\\(\"")
set(count 0)
foreach(line IN LISTS entries)
  string(REGEX MATCH "\"([^\"]+)\"" m "${line}")
  set(path "${CMAKE_MATCH_1}")
  file(SHA256 "${REFERENCE}/${path}" a)
  file(SHA256 "${SCRATCH}/Resources/${path}" b)
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "different bytes on a second run: ${path}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "${count} files identical")
