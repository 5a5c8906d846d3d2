# Copies the runtime and the remote-call library into a fresh folder, takes
# the runtime copy's run path away and runs a client that loads the copy by
# its path, with no library path in the environment: the runtime must open
# the remote-call library from its own folder. Variables: RUNTIME, GWOBRPC,
# CLIENT, WORK_DIR, EMULATOR (a command line, empty when native).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${RUNTIME} ${GWOBRPC} DESTINATION ${WORK_DIR})
get_filename_component(runtime_name ${RUNTIME} NAME)
set(copy ${WORK_DIR}/${runtime_name})
file(RPATH_REMOVE FILE ${copy})
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${emulator} ${CLIENT} ${copy}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the client failed (${rc}):\n${out}\n${err}")
endif()
