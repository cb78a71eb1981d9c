# Makes the two best-results files empty where they are missing. An
# existing file is the player's and is never rewritten.
file(MAKE_DIRECTORY "${FOLDER}")
foreach(_name ScoreC.txt ScoreS.txt)
  if(NOT EXISTS "${FOLDER}/${_name}")
    file(WRITE "${FOLDER}/${_name}" "")
  endif()
endforeach()
