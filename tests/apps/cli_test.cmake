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
if(NOT out MATCHES "--read-time-limit SECONDS" OR NOT out MATCHES "at least 30 s"
   OR NOT out MATCHES "--read-memory-limit MB +end" OR NOT out MATCHES "half of the machine")
  message(FATAL_ERROR "--help does not state the CAD reader's limits: ${out}")
endif()
execute_process(COMMAND ${MOLVEX} --bogus ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: molvex")
  message(FATAL_ERROR "--bogus: rc=${rc} err=${err}")
endif()

# Each job loads only what it uses (the loader's own account of the libraries it loads):
# --version none of the engine's libraries, the volume job its own module and no CAD library.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs ${MOLVEX} --version
                OUTPUT_VARIABLE out ERROR_VARIABLE loads RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^molvex " OR loads MATCHES "lib(trellis|geoweave|win|TK)")
  message(FATAL_ERROR "--version loads the engine: rc=${rc} ${loads}")
endif()
string(RANDOM LENGTH 8 tag)
set(work "${CMAKE_CURRENT_BINARY_DIR}/molvex_cli_${tag}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/cube.off" "OFF\n8 12 0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 10\n10 0 10\n"
     "10 10 10\n0 10 10\n3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n3 0 1 5\n3 0 5 4\n3 1 2 6\n"
     "3 1 6 5\n3 2 3 7\n3 2 7 6\n3 3 0 4\n3 3 4 7\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs MOLVEX_DATA=${work}
                ${MOLVEX} volume ${work}/cube.off -o ${work}/out
                OUTPUT_VARIABLE out ERROR_VARIABLE loads RESULT_VARIABLE rc)
file(REMOVE_RECURSE "${work}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "tetrahedra" OR NOT loads MATCHES "libmolvex-volume")
  message(FATAL_ERROR "volume: rc=${rc} out=${out}")
endif()
if(loads MATCHES "lib(geoweave|forge|TK[A-Za-z0-9]*)\\.so")
  message(FATAL_ERROR "the volume job loads CAD libraries: ${CMAKE_MATCH_0}")
endif()
