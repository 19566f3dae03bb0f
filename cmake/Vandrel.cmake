# Helpers shared by the folders' CMakeLists.
#
# vandrel_library(NAME [QT] SOURCES src... [DEPS dep...])
#   One library of the sources listed, with the alias vandrel::NAME, which is what other
#   folders link. A folder names its files itself (every .cpp, and the headers that have no
#   .cpp of their own), so that a new file goes where it is listed and a test-only helper
#   cannot slip into a product library. Sources that are all headers give an INTERFACE
#   library. Headers are included as "folder/file.h" from the repository root; which folder
#   may include which is the table in the README's Layout section, checked by
#   scripts/check-layering.
#   QT turns on Qt's automoc for the target (only platform/ui, controls and app may use it).
#   Test-only helpers go into libraries of their own (FOLDER_test_support), defined only when
#   VANDREL_TEST_SUPPORT is on.
#
# vandrel_test(NAME SOURCES src... [DEPS dep...] [QT])
#   One test executable, registered with CTest. Without QT it links GoogleTest's main and
#   every test case becomes its own CTest entry; with QT it is a Qt Test program run on the
#   offscreen platform, with the shared helpers of platform/ui/ui_test_support.h at hand.
#   In a VANDREL_FUZZ build the executable is defined but left out of `all` and of CTest.
#   Call it only when BUILD_TESTING is on.
#
# vandrel_fuzzer(NAME SOURCES src... CORPUS dir [DEPS dep...])
#   One fuzz target. CORPUS is the folder of seed inputs beside it. In a VANDREL_FUZZ build it
#   links libFuzzer, and scripts/fuzz finds it and its seeds through <build>/fuzz/NAME.target.
#   In every other build it links cmake/fuzz_replay_main.cpp instead and becomes the CTest
#   entry NAME_seeds, which runs the target once on each seed; with BUILD_TESTING off it is
#   not defined at all.

function(vandrel_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "vandrel_library(${name}): no SOURCES")
  endif()
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled AND NOT ARG_QT)
    # Headers only.
    add_library(${name} INTERFACE ${ARG_SOURCES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    # A QT library of headers only still compiles: automoc's output is its object code.
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  endif()
  add_library(vandrel::${name} ALIAS ${name})
endfunction()

# Tests ignore some results on purpose (a scratch folder's removal, a link that may exist), and
# with fortified libc headers GCC warns about those even through a (void) cast.
set(VANDREL_TEST_OPTIONS -Wno-unused-result)

function(vandrel_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VANDREL_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(VANDREL_FUZZ)
    # Defined so that the folders' settings on it still apply, but never built or run here.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE vandrel::platform_ui_test_support Qt6::Test
                          Qt6::Widgets)
    add_test(NAME ${name} COMMAND ${name})
    vandrel_qt_test_env(env)
    # A hung GUI test must fail on its own instead of holding up the whole run.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# vandrel_qt_tests(PREFIX SOURCES src... DEPS dep...)
#   One Qt Test program per source (see vandrel_test), named PREFIX_ and the source's name
#   without its extension.
function(vandrel_qt_tests prefix)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  foreach(source ${ARG_SOURCES})
    get_filename_component(test ${source} NAME_WE)
    vandrel_test(${prefix}_${test} SOURCES ${source} DEPS ${ARG_DEPS} QT)
  endforeach()
endfunction()

# The environment a Qt test program runs in: the offscreen platform and a private runtime
# folder, then the entries given; under the sanitizers no leak reports, since Qt's libraries
# keep allocations alive until exit and those reports are not ours.
function(vandrel_qt_test_env out)
  set(env "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime" ${ARGN})
  if(VANDREL_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# vandrel_test_at_scales(TEST FUNCTION SCALE...)
#   The Qt test program TEST's test function FUNCTION once more for each screen scale factor
#   (QT_SCALE_FACTOR), registered with CTest as TEST_at_SCALE.
function(vandrel_test_at_scales test function)
  if(VANDREL_FUZZ)
    return()
  endif()
  foreach(scale ${ARGN})
    vandrel_qt_test_env(env "QT_SCALE_FACTOR=${scale}")
    add_test(NAME ${test}_at_${scale} COMMAND ${test} ${function})
    set_tests_properties(${test}_at_${scale} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120)
  endforeach()
endfunction()

function(vandrel_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT VANDREL_FUZZ AND NOT BUILD_TESTING)
    return()
  endif()
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  if(VANDREL_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/${name}.target
         CONTENT "$<TARGET_FILE:${name}>\t${corpus}\n")
  else()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${name}_seeds COMMAND ${name} ${corpus})
    set_tests_properties(${name}_seeds PROPERTIES TIMEOUT 120)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VANDREL_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
