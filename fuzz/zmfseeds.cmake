# Seeds of the map converter's binary fuzz targets, written at build time by a small program <what>_seeds.cpp beside
# the target with the compiled-map test writers (built here from their source: the test-support targets are not part
# of a fuzz build). They go to <build>/seeds/<what>, where tools/fuzz looks for them.
function(zmf_fuzz_seeds what)
  add_executable(${what}_seeds ${CMAKE_CURRENT_SOURCE_DIR}/${what}_seeds.cpp
    ${CMAKE_SOURCE_DIR}/testsupport/bsp/detaillumpwriter.cpp)
  target_include_directories(${what}_seeds PRIVATE ${CMAKE_SOURCE_DIR}/testsupport/bsp/public)
  target_link_libraries(${what}_seeds PRIVATE plinth0)
  set(seed_dir ${CMAKE_BINARY_DIR}/seeds/${what})
  add_custom_command(OUTPUT ${seed_dir}/stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${seed_dir}
    COMMAND ${what}_seeds ${seed_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${seed_dir}/stamp
    DEPENDS ${what}_seeds VERBATIM)
  add_custom_target(fuzz_${what}_seeds DEPENDS ${seed_dir}/stamp)
  add_dependencies(fuzz_${what} fuzz_${what}_seeds)
endfunction()
