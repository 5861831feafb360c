# Runs the game headless on a script that takes a screenshot, then checks
# that a PNG of the screen's size came out; a bad path is a clear error.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/shot.script "wait 1\nscreenshot ${OUT}/frame.png\nquit\n")
execute_process(COMMAND ${EXE} --headless --seed 1 --width 1440 --height 720 --data-dir ${OUT}/data --script ${OUT}/shot.script
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}: ${err}")
endif()
if(NOT EXISTS ${OUT}/frame.png)
  message(FATAL_ERROR "no screenshot written")
endif()
file(READ ${OUT}/frame.png head LIMIT 24 HEX)
string(SUBSTRING "${head}" 0 16 signature)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "not a PNG: ${signature}")
endif()
# Width and height from the IHDR chunk: 1440 × 720.
string(SUBSTRING "${head}" 32 16 size)
if(NOT size STREQUAL "000005a0000002d0")
  message(FATAL_ERROR "unexpected size field ${size}")
endif()

file(WRITE ${OUT}/bad.script "screenshot /nonexistent-dir/frame.png\n")
execute_process(COMMAND ${EXE} --headless --data-dir ${OUT}/data --script ${OUT}/bad.script
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(rc EQUAL 0 OR NOT err MATCHES "nonexistent-dir")
  message(FATAL_ERROR "a screenshot to a bad path must fail clearly; got ${rc}: ${err}")
endif()
