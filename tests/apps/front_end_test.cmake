# What a run of the game loads: a headless run that draws nothing loads no
# display, picture, font, sound or speech library; one that draws loads the
# front end module and the drawing libraries but not the sound mixer; a
# front end that cannot be loaded is one clear error and status 1.
set(data ${WORK}/data)
set(nodraw ${WORK}/nodraw.script)
set(draw ${WORK}/draw.script)
set(click ${WORK}/click.script)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${nodraw} "wait 1\nexpect active MainMenu true\nquit\n")
file(WRITE ${draw} "wait 1\nscreenshot ${WORK}/menu.png\nquit\n")
file(WRITE ${click} "wait 1\nclick LevelsButton\nquit\n")

# run(NAME ENV SCRIPT RC MUST MUST_NOT [ARGS...]): runs the game on a fresh
# data folder; RC the exit status; MUST / MUST_NOT lists of patterns that
# stderr (with the loader's report of what it loads) must or must not hold.
function(run name env script expect_rc must must_not)
  file(REMOVE_RECURSE ${data})
  set(args --headless --no-ads --seed 1 --data-dir ${data} --script ${script})
  if(script STREQUAL "")
    set(args --no-ads --seed 1 --data-dir ${data})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM} ${args}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc STREQUAL expect_rc)
    message(FATAL_ERROR "${name}: status ${rc}, expected ${expect_rc}\nstdout: ${out}\nstderr: ${err}")
  endif()
  foreach(p ${must})
    if(NOT err MATCHES "${p}")
      message(FATAL_ERROR "${name}: stderr lacks '${p}':\n${err}")
    endif()
  endforeach()
  foreach(p ${must_not})
    if(err MATCHES "${p}")
      string(REGEX MATCH "[^\n]*${p}[^\n]*" line "${err}")
      message(FATAL_ERROR "${name}: stderr has '${p}': ${line}")
    endif()
  endforeach()
endfunction()

set(drawing "libSDL2-2\\.0\\.so" "libSDL2_ttf" "libSDL2_image" "harfiyen-front-end\\.so")
set(sound "libSDL2_mixer" "libespeak-ng")

run(nothing_drawn LD_DEBUG=files ${nodraw} 0 "" "${drawing};${sound}")
run(drawn LD_DEBUG=files ${draw} 0 "${drawing}" "${sound}")
if(NOT EXISTS ${WORK}/menu.png)
  message(FATAL_ERROR "drawn: no screenshot")
endif()

set(gone HARFIYEN_FRONT_END=${WORK}/no-such-front-end.so)
set(reason "front end is not available: cannot load .*no-such-front-end\\.so")
run(screenshot_without_front_end ${gone} ${draw} 1
  "^\\{\"error\": \"line 2: screenshot: the window and drawing ${reason}" "\n.*\n")
run(click_without_front_end ${gone} ${click} 1 "^\\{\"error\": \"line 2: click LevelsButton: the window and drawing ${reason}" "\n.*\n")
run(window_without_front_end ${gone} "" 1 "^harfiyen: cannot open a window: the window and drawing ${reason}" "\n.*\n")
# A file that is no front end is refused as such, whatever it holds.
file(WRITE ${WORK}/broken.so "not a library")
run(broken_front_end HARFIYEN_FRONT_END=${WORK}/broken.so ${draw} 1 "screenshot: the window and drawing front end is not available: cannot load .*broken\\.so" "")
file(REMOVE_RECURSE ${WORK})
