# Configures the source tree as a checkout below a folder named "src" sees it (many users clone into ~/src/): a
# symbolic link WORK/src/quarn1import names the tree, and CMake keeps the path it is given, so every path the
# configure sees holds "/src/". Tests, benchmarks and fuzz targets are off, nothing is built, and WORK is removed
# afterwards (the link, not what it names).
#
#   cmake -DQUARN_SOURCE=<tree> -DQUARN_WORK=<scratch folder> -DQUARN_GENERATOR=<generator>
#         [-DQUARN_C_COMPILER=<path> -DQUARN_CXX_COMPILER=<path>] -P configure_below_src.cmake
foreach(required QUARN_SOURCE QUARN_WORK QUARN_GENERATOR)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "configure_below_src: ${required} is not set")
  endif()
endforeach()

set(link ${QUARN_WORK}/src/quarn1import)
set(binary ${QUARN_WORK}/build)
file(REMOVE_RECURSE ${QUARN_WORK})
file(MAKE_DIRECTORY ${QUARN_WORK}/src)
file(CREATE_LINK ${QUARN_SOURCE} ${link} SYMBOLIC RESULT link_result)
if(NOT link_result EQUAL 0)
  file(REMOVE_RECURSE ${QUARN_WORK})
  message(FATAL_ERROR "configure_below_src: cannot link ${link} to ${QUARN_SOURCE}: ${link_result}")
endif()

set(compilers "")
if(QUARN_C_COMPILER)
  list(APPEND compilers -DCMAKE_C_COMPILER=${QUARN_C_COMPILER})
endif()
if(QUARN_CXX_COMPILER)
  list(APPEND compilers -DCMAKE_CXX_COMPILER=${QUARN_CXX_COMPILER})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${link} -B ${binary} -G ${QUARN_GENERATOR} -DCMAKE_BUILD_TYPE=Release
          -DQUARN_TESTS=OFF -DQUARN_BENCH=OFF -DQUARN_FUZZ=OFF ${compilers}
  RESULT_VARIABLE configure_result OUTPUT_VARIABLE configure_output ERROR_VARIABLE configure_output)
# The configure must have seen the linked path, or it proves nothing about checkouts below "src".
set(home "")
if(EXISTS ${binary}/CMakeCache.txt)
  file(STRINGS ${binary}/CMakeCache.txt home REGEX "^CMAKE_HOME_DIRECTORY:")
endif()
file(REMOVE_RECURSE ${QUARN_WORK})

if(NOT configure_result EQUAL 0)
  message(FATAL_ERROR "configure_below_src: configuring ${link} failed (${configure_result}):\n${configure_output}")
endif()
if(NOT home MATCHES "/src/quarn1import$")
  message(FATAL_ERROR "configure_below_src: the configure did not run from ${link} (cache: ${home})")
endif()
message(STATUS "configure_below_src: ${link} configures")
