# Read by ctest before it runs any test: every test runs under a Turkish locale, as the app runs
# for a user whose desktop is set to one. It writes a comma for the decimal point and lower-cases
# I to a dotless i, so numbers, protocol texts and names that must not follow the user's locale
# fail here when they do. Tests about a particular locale set their own.
#
# VANTREL_TEST_LOCALE=de_DE.UTF-8 ctest ... runs them under another one.
set(vantrel_test_locale tr_TR.UTF-8)
if(DEFINED ENV{VANTREL_TEST_LOCALE})
  set(vantrel_test_locale "$ENV{VANTREL_TEST_LOCALE}")
endif()
# LC_ALL wins over whatever LC_* the caller's shell has; LANGUAGE would keep the caller's message
# language for Qt's list of preferred languages.
set(ENV{LC_ALL} "${vantrel_test_locale}")
set(ENV{LANG} "${vantrel_test_locale}")
unset(ENV{LANGUAGE})

execute_process(COMMAND locale -a OUTPUT_VARIABLE vantrel_locales ERROR_QUIET)
string(TOLOWER "${vantrel_test_locale}" vantrel_wanted)
string(REPLACE "utf-8" "utf8" vantrel_wanted "${vantrel_wanted}")
string(TOLOWER "${vantrel_locales}" vantrel_locales)
if(NOT vantrel_locales MATCHES "(^|\n)${vantrel_wanted}(\n|$)")
  message(WARNING "The locale ${vantrel_test_locale} is not generated here, so the tests run in the C locale "
    "and miss what it would show (scripts/install-deps.sh generates it).")
endif()
