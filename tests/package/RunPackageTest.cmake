# Installs the build into a fresh prefix, moves the prefix elsewhere (the package must not depend
# on where it was installed, nor on our source and build trees), checks that the package
# carries none of our build's flags or paths, then configures, builds and runs the consumer
# against it, and checks that a version the package does not have is refused.
cmake_minimum_required(VERSION 3.25)

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(installed ${WORK_DIR}/installed)
set(prefix ${WORK_DIR}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed})
file(RENAME ${installed} ${prefix})

foreach(header foundation/Debuger.h net/MsgPacket.h protocol/Catalog.h protocol/catalog/Login.h
        platform/java/JavaVm.h)
    if(NOT EXISTS ${prefix}/include/clientcore/${header})
        message(FATAL_ERROR "not installed: include/clientcore/${header}")
    endif()
endforeach()

file(GLOB_RECURSE package_files ${prefix}/*.cmake)
if(NOT package_files)
    message(FATAL_ERROR "no CMake package installed under ${prefix}")
endif()
foreach(file IN LISTS package_files)
    file(READ ${file} text)
    foreach(leak -Wall -Wextra -Werror -fsanitize ${SOURCE_DIR} ${BUILD_DIR} ${WORK_DIR})
        string(FIND "${text}" "${leak}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${file} carries '${leak}' from our build")
        endif()
    endforeach()
endforeach()

# The consumer twice: without the Java component (no JDK is looked for: JAVA_HOME points
# nowhere), and with it.
foreach(java OFF ON)
    set(consumer_build ${WORK_DIR}/consumer-java-${java})
    set(java_home ${WORK_DIR}/no-jdk)
    if(java)
        set(java_home "$ENV{JAVA_HOME}")
    endif()
    run("configuring the consumer (Java ${java})" ${CMAKE_COMMAND} -E env JAVA_HOME=${java_home}
        ${CMAKE_COMMAND} -S ${TEST_DIR}/consumer -B ${consumer_build}
        -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCONSUMER_JAVA=${java}
        "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
    run("building the consumer (Java ${java})" ${CMAKE_COMMAND} --build ${consumer_build})
    run("running the consumer (Java ${java})" ${consumer_build}/consumer)
    if(NOT run_output MATCHES "consumer: ok")
        message(FATAL_ERROR "the consumer (Java ${java}) ran without its closing line:\n${run_output}")
    endif()
endforeach()

run("asking for version 99" ${CMAKE_COMMAND} -S ${TEST_DIR}/too-new -B ${WORK_DIR}/too-new
    -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
message(STATUS "the installed package builds and runs the consumer")
