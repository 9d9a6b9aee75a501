# Read by ctest after the suites' tests are discovered: the tests that run real shells under
# strace for many requests tell ctest what they cost, so that under -j they start first, take
# two of the slots (each keeps two processes busy: the test and the traced shell) and get a
# limit that holds on a loaded machine of two cores.
foreach(vantrel_test IN LISTS VantrelTests_TESTS)
  if(vantrel_test MATCHES "^ExecAllowlistExecution\\.")
    set_tests_properties("${vantrel_test}" PROPERTIES TIMEOUT 600 PROCESSORS 2 COST 1000)
  endif()
endforeach()
