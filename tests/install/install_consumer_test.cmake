# Installs the build tree under a fresh prefix, then builds and runs a C
# consumer against it twice: through the CMake package and through the
# pkg-config file. Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR,
# C_COMPILER, LIBDIR, INCLUDEDIR.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file
    ${LIBDIR}/libwyx_zubrant_runtime.so
    ${INCLUDEDIR}/zubrant_wyx_nn.h
    ${LIBDIR}/cmake/wyx_zubrant_runtime/wyx_zubrant_runtimeConfig.cmake
    ${LIBDIR}/cmake/wyx_zubrant_runtime/wyx_zubrant_runtimeConfigVersion.cmake
    ${LIBDIR}/pkgconfig/wyx_zubrant_runtime.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The CMake package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)

# The pkg-config file.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs wyx_zubrant_runtime)
  string(STRIP "${run_output}" flags)
  if(NOT flags MATCHES "-I${prefix}/${INCLUDEDIR}" OR NOT flags MATCHES "-lwyx_zubrant_runtime")
    message(FATAL_ERROR "pkg-config flags: ${flags}")
  endif()
  separate_arguments(flag_list UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c11 ${SOURCE_DIR}/consumer/consumer.c -o ${WORK_DIR}/pc_consumer ${flag_list}
      -Wl,-rpath,${prefix}/${LIBDIR} -ldl)
  run(${WORK_DIR}/pc_consumer)
endif()
