# Runs PROGRAM with a table of command lines and checks status and output.
function(run expect_rc expect_out expect_err)
  execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT 20)
  if(NOT rc STREQUAL expect_rc)
    message(FATAL_ERROR "${NAME} ${ARGN}: status ${rc}, expected ${expect_rc}\nstdout: ${out}\nstderr: ${err}")
  endif()
  if(expect_out AND NOT out MATCHES "${expect_out}")
    message(FATAL_ERROR "${NAME} ${ARGN}: stdout does not match '${expect_out}':\n${out}")
  endif()
  if(expect_err)
    if(NOT err MATCHES "${expect_err}")
      message(FATAL_ERROR "${NAME} ${ARGN}: stderr does not match '${expect_err}':\n${err}")
    endif()
    # A usage mistake is exactly one line.
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "${NAME} ${ARGN}: ${n} lines on stderr, expected one:\n${err}")
    endif()
  endif()
endfunction()

run(0 "^${NAME} ${VERSION}\n$" "" --version)
run(0 "Usage: ${NAME}.*--help.*--version" "" --help)
run(2 "" "^${NAME}: .*--no-such-flag.*--help" --no-such-flag)
run(2 "" "^${NAME}: .*stray-argument.*--help" stray-argument)
if(NAME STREQUAL "harfiyen-server")
  # The connection caps are in the help and refuse values that make no sense.
  foreach(flag --max-connections --max-connections-per-address --outgoing-budget --receive-timeout
          --store-poll-interval)
    run(0 "${flag}" "" --help)
  endforeach()
  run(2 "" "^harfiyen-server: --receive-timeout" --receive-timeout 0)
  run(2 "" "^harfiyen-server: --outgoing-budget" --outgoing-budget 0)
  run(2 "" "^harfiyen-server: --max-connections" --max-connections -5)
  # No comparison holds for nan: it is refused by name (a server that took
  # it would start, on a free port).
  run(2 "" "^harfiyen-server: --receive-timeout: Value nan is not a number" --listen 127.0.0.1:0 --receive-timeout nan)

  # The shared store's poll: seconds from 0.1 to a day, and only with a
  # store to poll. Each row is VALUE|MESSAGE.
  set(store "postgresql:///harfiyen?host=/nonexistent")
  set(poll_refusals
    "0|Value 0 not in range"
    "-5|Value -5 not in range"
    "0.01|Value 0.01 not in range"
    "86401|Value 86401 not in range"
    "1e9|Value 1e9 not in range"
    "inf|Value inf not in range"
    "nan|Value nan is not a number"
    "NaN|Value NaN is not a number"
    "ten|Value ten not in range"
    "10s|Value 10s not in range")
  foreach(row IN LISTS poll_refusals)
    string(REGEX MATCH "^([^|]*)[|](.*)$" matched "${row}")
    run(2 "" "^harfiyen-server: --store-poll-interval: ${CMAKE_MATCH_2} " --listen 127.0.0.1:0 --store ${store}
        --store-poll-interval ${CMAKE_MATCH_1})
  endforeach()
  run(2 "" "^harfiyen-server: --store-poll-interval: .*missing" --store ${store} --store-poll-interval=)
  run(2 "" "^harfiyen-server: --store-poll-interval requires --store" --listen 127.0.0.1:0 --store-poll-interval 600)
  # Values in range are taken: the server goes on to its store, which is
  # not there (status 1, not a usage mistake).
  foreach(value 0.1 600 86400)
    run(1 "" "" --listen 127.0.0.1:0 --store ${store} --store-poll-interval ${value})
  endforeach()
endif()
if(NAME STREQUAL "harfiyen")
  # Every flag of the README is in the help.
  foreach(flag --headless --script --data-dir --content --lang --no-ads --seed --server --width --height --font --verbose)
    run(0 "${flag}" "" --help)
  endforeach()
  run(2 "" "^harfiyen: --lang: de" --lang de)
  run(2 "" "^harfiyen: --width" --width 10)
  run(2 "" "^harfiyen: --script needs --headless" --script x.script)
  # Flag values that name nothing usable.
  run(2 "" "^harfiyen: --script: .* is not a file" --headless --script ${CMAKE_CURRENT_LIST_DIR})
  run(2 "" "^harfiyen: --script: .* is not a file" --headless --script /nonexistent/x.script)
  run(2 "" "^harfiyen: --script" --headless --script=)
  run(2 "" "^harfiyen: --content: /nonexistent is not a folder" --headless --content /nonexistent)
  run(2 "" "^harfiyen: --data-dir" --headless --data-dir=)
  # An empty value given as its own argument (a list would drop it).
  foreach(flag --data-dir --content --script)
    execute_process(COMMAND ${PROGRAM} --headless ${flag} "" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 20)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "^harfiyen: ${flag}: the (folder|file) name is empty[^\n]*\n$")
      message(FATAL_ERROR "harfiyen --headless ${flag} '': status ${rc}, stderr: ${err}")
    endif()
  endforeach()
endif()
