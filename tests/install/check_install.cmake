# Installs the built library into a scratch prefix, then configures, builds and
# runs a consumer against it through find_package and through pkg-config.
# With PACKAGES: the README's linking commands against the Debian packages of
# this build, unpacked into a scratch root as dpkg would lay them out.
if(PACKAGES)
  get_filename_component(cfg ${BINARY_DIR} NAME)
  get_filename_component(build_root ${BINARY_DIR} DIRECTORY)
  execute_process(COMMAND bash ${SOURCE_DIR}/scripts/package ${cfg} ${build_root}
    RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "packaging failed")
  endif()
  set(root ${BINARY_DIR}/package-check/root)
  file(REMOVE_RECURSE ${BINARY_DIR}/package-check)
  file(MAKE_DIRECTORY ${root})
  file(GLOB debs ${BINARY_DIR}/packages/*.deb)
  foreach(deb ${debs})
    execute_process(COMMAND dpkg-deb -x ${deb} ${root} RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR "unpacking ${deb} failed")
    endif()
  endforeach()
  # The README's commands, as written, with the unpacked root for /usr.
  get_filename_component(cc ${CC} NAME)
  execute_process(COMMAND bash ${SOURCE_DIR}/tests/install/readme_recipe.sh
      ${SOURCE_DIR}/README.md ${root} ${BINARY_DIR}/package-check/app ${cc}
      ${SOURCE_DIR}/tests/install/consumer/main.c ${EMULATOR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "README recipe (packages):\n${out}")
  if(rc)
    message(FATAL_ERROR "the README's commands failed against the packages")
  endif()
  return()
endif()

set(prefix ${BINARY_DIR}/install-check/prefix)
set(work ${BINARY_DIR}/install-check/consumer)
file(REMOVE_RECURSE ${BINARY_DIR}/install-check)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${work}
    -G Ninja -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix}
    -Dmivo_DIR=${prefix}/${LIBDIR}/cmake/mivo -DMIVO_LIBDIR=${prefix}/${LIBDIR}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer build failed")
endif()
foreach(exe consumer consumer_pc)
  execute_process(COMMAND ${EMULATOR} ${work}/${exe} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  message(STATUS "${exe}: ${out}")
  if(rc)
    message(FATAL_ERROR "${exe} failed")
  endif()
endforeach()
