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
  # SANITIZER_ENVIRONMENT: extra variables for the suite's tests in a sanitizer build.
  cmake_parse_arguments(ARG "" "" "LIBS;SANITIZER_ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_executable(${name} ${sources})
  vantrel_autogen_follows_sources(${name} "${sources}")
  target_link_libraries(${name} PRIVATE VantrelTestSupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  vantrel_target_defaults(${name})
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qt_pch.h)
  set(environment "QT_QPA_PLATFORM=offscreen;VANTREL_RUNNING_TESTS=1")
  if(VANTREL_SANITIZE)
    list(APPEND environment ${VANTREL_SANITIZER_ENVIRONMENT} ${ARG_SANITIZER_ENVIRONMENT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "${environment}")
endfunction()
