# Shared settings for the project's own targets.

# Warnings on, and no warnings in our code. QCoro's headers are treated as system headers.
function(vantrel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH QT_NO_KEYWORDS)
endfunction()

# A module library: every .cpp below its folder except main.cpp, globbed so that adding a
# file needs no edit here.
# EXCLUDE takes a regular expression of paths that belong to another target (a subfolder
# with its own CMakeLists, such as a backend with a heavy dependency); ONLY keeps just the
# paths that match one (a library made of some subfolders of a module).
function(vantrel_module name)
  cmake_parse_arguments(ARG "" "EXCLUDE;ONLY" "LIBS" ${ARGN})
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
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qt_pch.h)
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
  # g++ 12 at -O2 reports std::optional values inside GoogleTest's assertion macros as maybe
  # uninitialised (they are not); the warning stays on for the app's own code.
  target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qt_pch.h)
  # One variable only (see above); the test main sets VANTREL_RUNNING_TESTS itself.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
