# Small helpers shared by the project's CMake files.

# Adds base/<dir> for every named directory that has a CMakeLists.txt, so a
# module joins the build as soon as its directory exists.
function(brassy_optional_subdirs base)
  foreach(dir ${ARGN})
    if(EXISTS ${base}/${dir}/CMakeLists.txt)
      add_subdirectory(${base}/${dir})
    endif()
  endforeach()
endfunction()

# brassy_layer(<target> [PRIVATE] <folder>...)
# Declares that <target> is the library of the layer folders src/<folder>:
# the target and everything that links it include their headers as
# "<folder>/Header.h"; nothing else can, because src/ itself is no include
# path. Each folder has an include root of its own in the build tree,
# layers/<folder>, which holds only a link named <folder> to src/<folder>, so
# an include of a layer the target does not link fails to compile. PRIVATE
# gives the folders to the target alone (a program built from a layer's
# sources). A new layer: add_library(kestrel_foo ...), then
# brassy_layer(kestrel_foo foo), then link what it may include.
function(brassy_layer target)
  set(scope PUBLIC)
  set(folders ${ARGN})
  if(folders AND "${ARGV1}" STREQUAL "PRIVATE")
    set(scope PRIVATE)
    list(REMOVE_AT folders 0)
  endif()
  foreach(folder ${folders})
    set(source ${CMAKE_SOURCE_DIR}/src/${folder})
    set(root ${CMAKE_BINARY_DIR}/layers/${folder})
    if(NOT IS_DIRECTORY ${source})
      message(FATAL_ERROR "brassy_layer(${target}): there is no folder src/${folder}")
    endif()
    # Made at configure time and checked each time: a link, never a copy, so
    # the headers the compiler sees are always the sources' own.
    set(current "")
    if(IS_SYMLINK ${root}/${folder})
      file(READ_SYMLINK ${root}/${folder} current)
    elseif(EXISTS ${root}/${folder})
      message(FATAL_ERROR "${root}/${folder} should be a link to ${source}; remove it")
    endif()
    if(NOT current STREQUAL source)
      # Removes the link only, never what it points to.
      file(REMOVE ${root}/${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()

# brassy_add_gtest(NAME name SOURCES a.cpp b.cpp [LIBS lib...] [LABELS label...]
#                  [SERIAL gtest-filter] [PROPERTIES name value...])
# One GoogleTest executable; every test case becomes its own CTest test. Tests
# run with the build directory as their working directory and know the data
# tree through BRASSY_HOME_DIR and the brassy binary through BRASSY_BIN.
# Each test process gets its own TMPDIR (see tests/support/TestMain.cpp).
# Cases matching SERIAL run alone (RUN_SERIAL): runs of several programs that
# talk to each other only work when neither is starved by other tests.
# PROPERTIES go to every case (a fixture a service comes from, say).
function(brassy_add_gtest)
  cmake_parse_arguments(T "" "NAME;SERIAL" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT TARGET brassy_test_main)
    add_library(brassy_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
    target_link_libraries(brassy_test_main PUBLIC GTest::gtest GTest::gmock)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} brassy_test_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE
    BRASSY_HOME_DIR="${BRASSY_HOME_DIR}"
    BRASSY_BIN="${BRASSY_HOME_DIR}/brassy"
    BRASSY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(props TIMEOUT 600)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  list(APPEND props ${T_PROPERTIES})
  if(T_SERIAL)
    gtest_discover_tests(${T_NAME}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "-${T_SERIAL}"
      PROPERTIES ${props})
    gtest_discover_tests(${T_NAME}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      TEST_FILTER "${T_SERIAL}"
      PROPERTIES ${props} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${T_NAME}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ${props})
  endif()
endfunction()

# brassy_add_benchmark(NAME name SOURCES a.cpp [LIBS lib...])
function(brassy_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${B_NAME} PRIVATE BRASSY_HOME_DIR="${BRASSY_HOME_DIR}")
endfunction()
