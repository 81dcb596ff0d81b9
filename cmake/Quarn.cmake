# Small helpers so that a library with its tests is a few lines.
#
#   quarn_library(NAME [SHARED|STATIC] [DEPS libs...] [PRIVATE_DEPS libs...])
#     One target per folder. Sources: every *.cpp of the folder (and of src/ if present);
#     public headers: the folder's public/ (or include/) tree. Tests in tests/ are added
#     as one GoogleTest executable, NAME_tests, registered with CTest.
#
#   quarn_module(NAME [DEPS libs...])   an engine module: lib<NAME>.so loaded with dlopen.
#   quarn_executable(NAME [DEPS libs...])
#   quarn_tests(NAME [DEPS libs...])    the tests of an existing target (called for you).

function(quarn_collect_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(quarn_public_includes target)
  foreach(dir public include)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# The code under test keeps the configuration's optimisation and both sanitizers. A test program's own code (mostly
# expanded assertion macros) is compiled without optimisation and with AddressSanitizer only: the undefined-behaviour
# checks of those macros cost more compile time than the rest of the file and check the tests, not the libraries.
# Test files are compiled inside batch files, so the compiler takes their fixtures for header classes and would warn
# about each one that uses a helper of an anonymous namespace; within one test program that is what is meant.
function(quarn_test_compile_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Sanitize>:-O0 -fno-sanitize=undefined> -Wno-subobject-linkage)
endfunction()

# A test program's files are compiled in batches: each batch is one translation unit that includes a few test files,
# so the test framework's headers are parsed once per batch rather than once per file. The batch files include their
# members by paths relative to themselves, so two clones of the tree produce equal batch files and share compiler-cache
# entries (the build's own unity mode writes absolute paths). Test files keep their helpers in anonymous namespaces
# or under names of their own, as files of one batch share a translation unit.
set(QUARN_TEST_BATCH_SIZE 8 CACHE STRING "Test files per compiled batch; 1 compiles each test file on its own")

# Writes <dir>/batch<index>.cpp, which includes the files of the list named by members_var by paths relative to itself
# (so two clones of the tree write equal files and share compiler-cache entries), and sets out_var to its path. It
# is written only when changed, so a re-configure does not rebuild every batch.
function(quarn_write_batch dir index members_var out_var)
  set(text "")
  foreach(member IN LISTS ${members_var})
    file(RELATIVE_PATH rel ${dir} ${member})
    string(APPEND text "#include \"${rel}\"\n")
  endforeach()
  set(out ${dir}/batch${index}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

function(quarn_test_batches target list_var)
  set(sources ${${list_var}})
  list(SORT sources)
  list(LENGTH sources count)
  if(QUARN_TEST_BATCH_SIZE LESS_EQUAL 1 OR count LESS 2)
    set(${list_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batches "")
  set(index 0)
  set(batch 0)
  set(members "")
  foreach(src IN LISTS sources)
    list(APPEND members ${src})
    math(EXPR index "${index} + 1")
    math(EXPR rest "${index} % ${QUARN_TEST_BATCH_SIZE}")
    if(rest EQUAL 0 OR index EQUAL count)
      quarn_write_batch(${dir} ${batch} members out)
      list(APPEND batches ${out})
      set(members "")
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  # The members stay in the target as headers, so editors and the re-glob still see them; only the batches compile.
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  set(${list_var} ${batches} ${sources} PARENT_SCOPE)
endfunction()

# The sanitizer build is the one CI builds cold, and most of a large library's compile time is its headers, parsed
# and their inline functions instrumented and compiled again in every file. quarn_source_batches(TARGET) compiles the
# target's sources in batches as the tests are: up to QUARN_SOURCE_BATCH_SIZE neighbouring files of one folder a
# translation unit, in their order in the target, so the static initialisers of batched files keep their order among
# themselves. Only the sanitizer build does so: Release and Debug compile each file on its own, which keeps every
# file's includes complete. A file with compile settings of its own stays on its own, and so does a generated file, as
# a batch learns what it includes only once it has been compiled. Files of one batch share a translation unit, so a
# batched library keeps the file-local names of one folder's files distinct (an overload of another file's helper
# would be taken silently); a clash of names is a compile error of the sanitizer build.
set(QUARN_SOURCE_BATCH_SIZE 8 CACHE STRING "Library files per compiled batch in the Sanitize build; 1 compiles each file on its own")

function(quarn_source_batches target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize" OR QUARN_SOURCE_BATCH_SIZE LESS_EQUAL 1)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batched "")
  set(batches "")
  set(members "")
  set(folder "")
  set(batch 0)
  # Appends a sentinel so the last run of members is written like the others.
  foreach(src IN LISTS sources ITEMS "<end>")
    set(take FALSE)
    if(NOT src STREQUAL "<end>" AND src MATCHES "\\.cpp$")
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      get_source_file_property(defs ${abs} COMPILE_DEFINITIONS)
      get_source_file_property(opts ${abs} COMPILE_OPTIONS)
      get_source_file_property(generated ${abs} GENERATED)
      if(NOT defs AND NOT opts AND NOT generated)
        set(take TRUE)
        get_filename_component(src_folder ${abs} DIRECTORY)
      endif()
    endif()
    list(LENGTH members count)
    if(count GREATER 0 AND (NOT take OR NOT src_folder STREQUAL folder OR count EQUAL QUARN_SOURCE_BATCH_SIZE))
      if(count GREATER 1)
        quarn_write_batch(${dir} ${batch} members out)
        list(APPEND batches ${out})
        list(APPEND batched ${members})
        math(EXPR batch "${batch} + 1")
      endif()
      set(members "")
    endif()
    if(take)
      list(APPEND members ${abs})
      set(folder ${src_folder})
    endif()
  endforeach()
  if(batches)
    # The members stay in the target as headers, so editors and the re-glob still see them; only the batches compile.
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(quarn_tests name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  if(NOT QUARN_TESTS OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  quarn_test_batches(${name}_tests tsrcs)
  add_executable(${name}_tests ${tsrcs})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${name} ${Q_DEPS} GTest::gtest GTest::gtest_main)
  quarn_test_compile_options(${name}_tests)
  target_compile_definitions(${name}_tests PRIVATE
    QUARN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    QUARN_BIN_DIR="${QUARN_BIN_DIR}")
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# quarn_exit_test(NAME SOURCES files... DEPS libs...): a small program whose whole run, its exit included, is the test;
# CTest passes it on exit code 0. For what only the end of a process shows (the order of static destruction).
function(quarn_exit_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT QUARN_TESTS)
    return()
  endif()
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  quarn_test_compile_options(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

function(quarn_library name)
  cmake_parse_arguments(Q "SHARED;STATIC" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  quarn_collect_sources(srcs)
  set(kind STATIC)
  if(Q_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${srcs})
  quarn_public_includes(${name})
  target_link_libraries(${name} PUBLIC ${Q_DEPS} PRIVATE ${Q_PRIVATE_DEPS})
  quarn_tests(${name} DEPS ${Q_TEST_DEPS})
endfunction()

# For a library linked only into programs, never into a loadable module: calls inside it may bind to its own
# functions, which lets the compiler inline its many small accessors despite the position-independent code.
function(quarn_program_only_library name)
  target_compile_options(${name} PRIVATE -fno-semantic-interposition)
endfunction()

function(quarn_module name)
  cmake_parse_arguments(Q "" "" "DEPS;TEST_DEPS" ${ARGN})
  quarn_collect_sources(srcs)
  add_library(${name} MODULE ${srcs})
  quarn_public_includes(${name})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
endfunction()

function(quarn_executable name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  quarn_collect_sources(srcs)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
endfunction()

# quarn_benchmark(NAME SOURCES files... DEPS libs...)
function(quarn_benchmark name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# quarn_fuzzer(NAME SOURCES files... DEPS libs...): libFuzzer target, clang only.
function(quarn_fuzzer name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# quarn_fuzzer_seeds(TARGET WHAT PROGRAM [args...]): before TARGET is built, PROGRAM writes its seed inputs into
# <build>/seeds/WHAT (the folder tools/fuzz hands the target beside fuzz/seeds/WHAT), once until PROGRAM changes.
function(quarn_fuzzer_seeds target what program)
  set(dir ${CMAKE_BINARY_DIR}/seeds/${what})
  add_custom_command(OUTPUT ${dir}/stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${program} ${dir} ${ARGN}
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/stamp
    DEPENDS ${program} VERBATIM)
  add_custom_target(${target}_seeds DEPENDS ${dir}/stamp)
  add_dependencies(${target} ${target}_seeds)
endfunction()
