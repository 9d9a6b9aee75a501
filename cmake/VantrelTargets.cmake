# Shared settings for the project's own targets.

# Warnings on, and no warnings in our code. QCoro's headers are treated as system headers.
# cmake/task_nodiscard.h comes first in every translation unit, so that a dropped task is an
# error: through the precompiled header where the target has one (a header forced in before it
# would make g++ refuse the precompiled one), with -include where it has none.
function(vantrel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:VANTREL_HAS_PCH>>>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/task_nodiscard.h>")
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH QT_NO_KEYWORDS)
endfunction()

# Unity builds: the sources of one folder are compiled together, a few at a time, so that the
# heavy headers (Qt, QCoro, GoogleTest, the protocol's records) are parsed and their templates
# instantiated once per group rather than once per file. A group is a folder below the target's
# root (a subsystem, its views included) cut into runs of at most SIZE files in name order
# (VANTREL_UNITY_GROUP_SIZE unless the target asks for another); folders of fewer than half
# that many files share groups with their neighbours in name order, since a compiler run for
# one or two files is mostly the headers again. Adding a file regroups its own folder, or its
# run of small folders, never the rest of the target. APART names folders kept in groups of
# their own (for files that open their folder's helper namespaces with `using namespace`).
# Two files of one group share a translation unit, so helpers in anonymous namespaces need
# names of their own within a group; a test file whose small helpers (json, q, token) would
# meet a neighbour's keeps them and its tests in a namespace named after the file.
# VANTREL_UNITY_BUILD=OFF compiles every file alone (for clazy and when hunting a name clash).
option(VANTREL_UNITY_BUILD "Compile each folder's sources together, a few files per compiler run" ON)
set(VANTREL_UNITY_GROUP_SIZE 16 CACHE STRING "Most source files in one unity build group")
# Test code is compiled without optimisation, so a test group's compiler run is mostly the headers:
# its groups are as large as the libraries'.
set(VANTREL_UNITY_TEST_GROUP_SIZE 16 CACHE STRING "Most test source files in one unity build group")

function(vantrel_unity_groups target root)
  cmake_parse_arguments(ARG "" "SIZE" "APART" ${ARGN})
  if(NOT VANTREL_UNITY_BUILD)
    return()
  endif()
  set(size ${VANTREL_UNITY_GROUP_SIZE})
  if(ARG_SIZE)
    set(size ${ARG_SIZE})
  endif()
  get_target_property(sources ${target} SOURCES)
  set(keys "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(IS_PREFIX root "${source}" NORMALIZE inside)
    if(NOT inside)
      continue() # a helper borrowed from another folder stays on its own
    endif()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${root} OUTPUT_VARIABLE relative)
    string(REGEX MATCH "^[^/]+/" key "${relative}")
    if(key STREQUAL "")
      set(key "top")
    endif()
    string(MAKE_C_IDENTIFIER "${key}" key)
    list(APPEND keys ${key})
    list(APPEND files_${key} ${source})
  endforeach()
  list(REMOVE_DUPLICATES keys)
  list(SORT keys)
  math(EXPR small "(${size} + 1) / 2")
  set(apart "")
  foreach(folder IN LISTS ARG_APART)
    string(MAKE_C_IDENTIFIER "${folder}/" key)
    list(APPEND apart ${key})
  endforeach()
  set(shared "") # the group that small folders are filling, and how many files it has
  set(shared_count 0)
  foreach(key IN LISTS keys)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    if(count LESS small AND NOT key IN_LIST apart)
      math(EXPR filled "${shared_count} + ${count}")
      if(shared STREQUAL "" OR filled GREATER size)
        set(shared "${key}and")
        set(filled ${count})
      endif()
      set(shared_count ${filled})
      set_source_files_properties(${files_${key}} PROPERTIES UNITY_GROUP "${shared}")
      continue()
    endif()
    math(EXPR groups "(${count} + ${size} - 1) / ${size}")
    set(index 0)
    foreach(source IN LISTS files_${key})
      math(EXPR group "${index} * ${groups} / ${count}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${key}${group}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ counts the files a unity source includes as headers and then warns about every type from
  # an anonymous namespace held by a type with linkage (a coroutine frame, a lambda's closure).
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Sources of TARGET's folder (paths relative to it) compiled alone, outside the unity build:
# each defines a small helper under the same name as another file of its folder does.
function(vantrel_unity_alone target)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Test code, tools and benchmarks are compiled for speed of building in Release builds: the code
# they exercise or measure is the libraries', which keep the app's -O2. LEVEL is -O0 or -O1.
function(vantrel_light_optimisation target level)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:${level}>)
endfunction()

# The precompiled header: the libraries from VantrelKit up share VantrelKit's (they are compiled
# with its options, threads included), so it is compiled once rather than once per library.
# -Winvalid-pch and -Werror turn a header that g++ cannot use into an error, not a slow build.
function(vantrel_library_pch target)
  set_target_properties(${target} PROPERTIES VANTREL_HAS_PCH ON)
  if(TARGET VantrelKit AND NOT target STREQUAL "VantrelKit")
    target_precompile_headers(${target} REUSE_FROM VantrelKit)
  else()
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qt_pch.h)
  endif()
endfunction()

# The tests' precompiled header (cmake/test_pch.h), compiled once by the test support library
# and used by every test suite. g++ takes a precompiled header only where the macros defined on
# the command line when it was made are defined the same way, so the support library defines
# nothing of its own target-wide, and the folders that Qt's test library passes to each suite
# (for QFINDTESTDATA, which no test uses) are undefined again. _REENTRANT, which some libraries'
# pkg-config flags bring to some suites, is defined for all (glibc declares the same either way).
function(vantrel_test_pch target)
  set_target_properties(${target} PROPERTIES VANTREL_HAS_PCH ON)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR -D_REENTRANT)
  if(target STREQUAL "VantrelTestSupport")
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/test_pch.h)
  else()
    target_precompile_headers(${target} REUSE_FROM VantrelTestSupport)
  endif()
endfunction()

# A module library: every .cpp below its folder except main.cpp, globbed so that adding a
# file needs no edit here. UNITY passes options to vantrel_unity_groups.
# EXCLUDE takes a regular expression of paths that belong to another target (a subfolder
# with its own CMakeLists, such as a backend with a heavy dependency); ONLY keeps just the
# paths that match one (a library made of some subfolders of a module).
function(vantrel_module name)
  cmake_parse_arguments(ARG "" "EXCLUDE;ONLY" "LIBS;UNITY" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(ARG_ONLY)
    list(FILTER sources INCLUDE REGEX "${ARG_ONLY}")
  endif()
  # A module that has no code yet still builds.
  set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_module.cpp)
  if(NOT EXISTS ${placeholder})
    file(WRITE ${placeholder} "// module ${name}\n")
  endif()
  add_library(${name} STATIC ${sources} ${placeholder})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  vantrel_target_defaults(${name})
  vantrel_library_pch(${name})
  vantrel_unity_groups(${name} ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_UNITY})
  vantrel_autogen_follows_sources(${name} "${sources}")
endfunction()

# Globbed file lists change when files are added; moc must then run again, which the
# autogen step does not notice by itself: when the list differs from the last configure,
# drop autogen's timestamp so the next build reruns it.
function(vantrel_autogen_follows_sources target sources)
  set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(JOIN "\n" content ${sources})
  set(previous "")
  if(EXISTS ${listfile})
    file(READ ${listfile} previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE ${listfile} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# One GoogleTest binary per test folder, with the shared test main.
function(vantrel_test_suite name)
  # ASAN_OPTIONS: extra AddressSanitizer options for the suite in a sanitizer build.
  cmake_parse_arguments(ARG "" "" "LIBS;ASAN_OPTIONS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(VANTREL_SANITIZE)
    # The sanitizer settings are compiled into the binary (the runtime asks for them at start),
    # so they hold however the tests are run; the environment can still override each option.
    # ctest's ENVIRONMENT is no help: test discovery keeps only the first of several variables.
    set(asan_options "${VANTREL_ASAN_OPTIONS}")
    if(ARG_ASAN_OPTIONS)
      string(APPEND asan_options ":${ARG_ASAN_OPTIONS}")
    endif()
    set(options_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_sanitizer_options.cpp)
    file(CONFIGURE OUTPUT ${options_source} CONTENT [[
// Generated: the sanitizer runtime's default options for this test binary.
extern "C" const char *__asan_default_options() { return "@asan_options@"; }
extern "C" const char *__lsan_default_options() { return "suppressions=@VANTREL_LSAN_SUPPRESSIONS@:print_suppressions=0"; }
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1"; }
]] @ONLY)
    list(APPEND sources ${options_source})
  endif()
  add_executable(${name} ${sources})
  vantrel_autogen_follows_sources(${name} "${sources}")
  target_link_libraries(${name} PRIVATE VantrelTestSupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  vantrel_target_defaults(${name})
  # g++ 12 with optimisation reports std::optional values inside GoogleTest's assertion macros as
  # maybe uninitialised (they are not); the warning stays on for the app's own code.
  target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  vantrel_light_optimisation(${name} -O0)
  vantrel_test_pch(${name})
  vantrel_unity_groups(${name} ${CMAKE_CURRENT_SOURCE_DIR} SIZE ${VANTREL_UNITY_TEST_GROUP_SIZE})
  # Registered at the end of the folder, once vantrel_wrapped_test has named the tests that
  # run only through a wrapper.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL vantrel_register_suite_tests ${name})")
endfunction()

# Each test of a suite is registered once: by discovery, or by the one ctest entry that runs it
# through a wrapper (a virtual X server, a session bus, an environment of its own). The wrapped
# tests are left out of discovery, where they could only skip.
function(vantrel_register_suite_tests name)
  get_target_property(wrapped ${name} VANTREL_WRAPPED_TESTS)
  set(filter "")
  if(wrapped)
    list(JOIN wrapped ":" patterns)
    set(filter TEST_FILTER "-${patterns}")
  endif()
  # One variable only (see above); the test main sets VANTREL_RUNNING_TESTS itself.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # ctest reads the directory's include files in order: these come after the discovery's own,
  # which defines the discovered tests (and ${name}_TESTS) only when ctest runs.
  get_target_property(after ${name} VANTREL_AFTER_DISCOVERY)
  if(after)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${after})
  endif()
endfunction()

# A ctest script that sets properties of the discovered tests of SUITE (their cost, their
# limits), read by ctest once they are discovered.
function(vantrel_after_discovery suite script)
  set_property(TARGET ${suite} APPEND PROPERTY VANTREL_AFTER_DISCOVERY ${script})
endfunction()

# Leaves the tests of SUITE matching FILTER out of its discovery: another test or a wrapped entry
# runs them (a test's child process on a desktop of its own, say).
function(vantrel_tests_run_by_others suite filter)
  set_property(TARGET ${suite} APPEND PROPERTY VANTREL_WRAPPED_TESTS ${filter})
endfunction()

# A ctest entry NAME that runs the tests of SUITE matching FILTER (a GoogleTest filter) through
# a wrapper: COMMAND is the wrapper, to which the suite's binary and its filter are appended.
# TOOLS are the programs it needs (the wrapper's own included). Where one is missing the entry
# says which; it skips there, and fails in CI (CI=true), where scripts/install-deps.sh installs
# every tool. PROPERTIES go to set_tests_properties.
function(vantrel_wrapped_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "SUITE;NAME;FILTER" "COMMAND;TOOLS;PROPERTIES")
  vantrel_tests_run_by_others(${ARG_SUITE} ${ARG_FILTER})
  set(missing "")
  foreach(tool IN LISTS ARG_TOOLS)
    string(MAKE_C_IDENTIFIER "VANTREL_TOOL_${tool}" var)
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " names)
    add_test(NAME ${ARG_NAME} COMMAND sh -c
      "echo \"${ARG_NAME}: not run: ${names} not installed (scripts/install-deps.sh installs it)\" >&2; [ \"$CI\" = true ] && exit 1; exit 77")
    set_tests_properties(${ARG_NAME} PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND} $<TARGET_FILE:${ARG_SUITE}> --gtest_filter=${ARG_FILTER})
  if(ARG_PROPERTIES)
    set_tests_properties(${ARG_NAME} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
