// The desktop URL opener with real child processes standing for xdg-open: an opener that
// exits with an error or cannot start is reported; the address reaches it as its argument.

#include "Vantrel/Platform/DesktopUrlOpener.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

using namespace vantrel;
using vantrel::test::waitUntil;

TEST(DesktopUrlOpener, AFailingOrMissingOpenerIsReported)
{
    const QUrl url(QStringLiteral("https://vantrel.ai/auth/login?state=s"));
    QObject context;
    for (const char *program : { "/bin/false", "/nonexistent/xdg-open" }) {
        int failures = 0;
        EXPECT_TRUE(DesktopUrlOpener::open(
            url, &context, [&failures] { ++failures; }, QString::fromUtf8(program)))
            << program;
        EXPECT_TRUE(waitUntil([&failures] { return failures == 1; })) << program;
    }
}

TEST(DesktopUrlOpener, TheOpenerGetsTheAddressAndItsSuccessIsQuiet)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("opener"));
    const QString seen = dir.filePath(QStringLiteral("seen"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n").arg(seen).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QObject alive;
    int failures = 0;
    const QUrl url(QStringLiteral("https://vantrel.ai/auth/login?callback=http%3A%2F%2Flocalhost%3A5000&state=a+b"));
    EXPECT_TRUE(DesktopUrlOpener::open(
        url, &alive, [&failures] { ++failures; }, script));
    ASSERT_TRUE(waitUntil([&seen] { return QFile::exists(seen); }));
    QFile written(seen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), url.toString(QUrl::FullyEncoded));

    // A context that is gone hears nothing.
    {
        auto context = std::make_unique<QObject>();
        DesktopUrlOpener::open(
            url, context.get(), [&failures] { ++failures; }, QStringLiteral("/bin/false"));
    }
    int later = 0;
    DesktopUrlOpener::open(
        url, &alive, [&later] { ++later; }, QStringLiteral("/bin/false"));
    ASSERT_TRUE(waitUntil([&later] { return later == 1; }));
    EXPECT_EQ(failures, 0);
}
