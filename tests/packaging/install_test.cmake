# Installs the game component into a fresh prefix outside the build tree (so
# the game cannot fall back to the source tree's banks), checks the files a player's
# desktop relies on, and runs the installed game headless through SCRIPT.
string(REPLACE "," ";" MUSIC "${MUSIC}")
string(RANDOM LENGTH 10 tag)
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp /tmp)
endif()
set(PREFIX ${tmp}/harfiyen-install-${tag})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component game
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()
foreach(f bin/harfiyen share/harfiyen/content/questions/1.json share/harfiyen/content/questions/15.json
          share/applications/harfiyen.desktop share/icons/hicolor/48x48/apps/harfiyen.png
          share/icons/hicolor/128x128/apps/harfiyen.png share/icons/hicolor/256x256/apps/harfiyen.png
          share/icons/hicolor/scalable/apps/harfiyen.svg share/man/man6/harfiyen.6)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
# The rendered music, when the build had the synthesiser.
foreach(piece ${MUSIC})
  if(NOT EXISTS ${PREFIX}/share/harfiyen/music/${piece}.ogg)
    message(FATAL_ERROR "the install lacks share/harfiyen/music/${piece}.ogg")
  endif()
endforeach()
# The installed game on a fresh data folder, with no hint where its banks are.
set(data ${PREFIX}/data)
file(REMOVE_RECURSE ${data})
set(ENV{HARFIYEN_CONTENT} "")
execute_process(COMMAND ${PREFIX}/bin/harfiyen --headless --no-ads --seed 7 --data-dir ${data} --script ${SCRIPT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed game failed (${rc}):\n${out}\n${err}")
endif()
if(MUSIC)
  file(REAL_PATH ${PREFIX}/share/harfiyen/music installed_music)
  string(FIND "${out}" "\"BackgroundMusic.folder\", \"value\": \"${installed_music}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed game does not play its installed music:\n${out}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
