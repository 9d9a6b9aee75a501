#pragma once
// A test that needs a tool of the machine (an X server, PulseAudio, a keyring, sshd, a session
// bus...) which is not there:
//
//     if (display.isEmpty())
//         VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
//
// On a developer's machine the test skips and says what is missing. In CI (CI=true), where
// scripts/install-deps.sh installs every tool, a missing one is a broken install: the test fails.

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace vantrel::test {

inline bool missingToolsFail()
{
    return qgetenv("CI") == QByteArrayLiteral("true");
}

inline ::testing::TestPartResult::Type missingToolResult()
{
    return missingToolsFail() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char *missingToolNote()
{
    return missingToolsFail() ? "a tool that CI installs is missing: " : "";
}

} // namespace vantrel::test

// Returns from the test like GTEST_SKIP() or FAIL(); the message streams after it.
#define VANTREL_MISSING_TOOL()                                                                                         \
    return ::testing::internal::AssertHelper(::vantrel::test::missingToolResult(), __FILE__, __LINE__, "")             \
        = ::testing::Message() << ::vantrel::test::missingToolNote()
