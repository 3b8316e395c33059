# The host answers --version and --help, and refuses a wrong argument with exit code 2.
execute_process(COMMAND ${MOLVEX} --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^molvex [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "--version: rc=${rc} out=${out}")
endif()
execute_process(COMMAND ${MOLVEX} --help OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: molvex")
  message(FATAL_ERROR "--help: rc=${rc} out=${out}")
endif()
# The CAD reader's limits are stated with their defaults.
if(NOT out MATCHES "--read-time-limit SECONDS" OR NOT out MATCHES "at least 300 s"
   OR NOT out MATCHES "--read-memory-limit MB +end" OR NOT out MATCHES "half of the machine")
  message(FATAL_ERROR "--help does not state the CAD reader's limits: ${out}")
endif()
execute_process(COMMAND ${MOLVEX} --bogus ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: molvex")
  message(FATAL_ERROR "--bogus: rc=${rc} err=${err}")
endif()
