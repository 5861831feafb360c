# Runs the game twice on one fresh data folder, FIRST then SECOND (a player
# quitting and coming back); both must succeed. SAME is a pattern with one
# group that must capture the same text in both outputs.
file(REMOVE_RECURSE ${DATA})
foreach(run FIRST SECOND)
  execute_process(
    COMMAND ${EXE} --headless --seed 1 --data-dir ${DATA} --script ${${run}}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err TIMEOUT 300)
  message("${run}: ${out_${run}}")
  if(err)
    message("stderr: ${err}")
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${run} run: exit status ${rc}")
  endif()
endforeach()
if(SAME)
  string(REGEX MATCH "${SAME}" hit "${out_FIRST}")
  set(first "${CMAKE_MATCH_1}")
  string(REGEX MATCH "${SAME}" hit "${out_SECOND}")
  set(second "${CMAKE_MATCH_1}")
  if(first STREQUAL "" OR NOT first STREQUAL second)
    message(FATAL_ERROR "not the same in both runs: '${first}' and '${second}' (${SAME})")
  endif()
endif()
