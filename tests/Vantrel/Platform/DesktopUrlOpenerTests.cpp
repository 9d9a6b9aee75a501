// The desktop URL opener with real child processes standing for xdg-open and for the browsers
// $BROWSER names: an opener that exits with an error or cannot start is reported (after the
// next command was tried), the address reaches the opener as one argument, and links opened
// through Qt take the same road once the link handler is installed.

#include "Vantrel/Platform/DesktopLinkHandler.h"
#include "Vantrel/Platform/DesktopUrlOpener.h"
#include "Vantrel/Platform/SystemPrograms.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

using namespace vantrel;
using DesktopUrlOpener::Command;
using vantrel::test::waitUntil;

namespace DesktopUrlOpenerTests {

// A program that writes its arguments, one per line, to `seen` (atomically, so that a waiting
// test never reads half of it) and exits with `status`.
QString recorder(const QTemporaryDir &dir, const QString &name, const QString &seen, int status = 0)
{
    const QString script = dir.filePath(name);
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\nexit %2\n")
                   .arg(seen)
                   .arg(status)
                   .toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

QString contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A system whose xdg-open is `program`.
DesktopUrlOpener::Lookup xdgOpenIs(const QString &program)
{
    return { [program](const QString &name) {
                return name == QStringLiteral("xdg-open") ? std::optional(program) : std::nullopt;
            },
        [] { return QString(); } };
}

// A system without xdg-open and gio, $BROWSER as the process has it.
DesktopUrlOpener::Lookup withoutDesktopOpeners()
{
    return { [](const QString &) { return std::optional<QString>(); }, [] { return qEnvironmentVariable("BROWSER"); } };
}

// Sets (or, with no value, unsets) environment variables for the life of the object.
class ScopedVariables
{
public:
    explicit ScopedVariables(const QList<std::pair<const char *, std::optional<QString>>> &values)
    {
        for (const auto &[name, value] : values) {
            m_previous.append({ name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt });
            if (value)
                qputenv(name, value->toLocal8Bit());
            else
                qunsetenv(name);
        }
    }
    ~ScopedVariables()
    {
        for (auto it = m_previous.crbegin(); it != m_previous.crend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    QList<std::pair<const char *, std::optional<QByteArray>>> m_previous;
};

class BrowserVariable : public ScopedVariables
{
public:
    explicit BrowserVariable(const QString &value)
        : ScopedVariables({ { "BROWSER", value } })
    {
    }
};

} // namespace DesktopUrlOpenerTests

TEST(DesktopUrlOpener, AFailingOrMissingOpenerIsReported)
{
    const QUrl url(QStringLiteral("https://vantrel.ai/auth/login?state=s"));
    QObject context;
    for (const char *program : { "/bin/false", "/nonexistent/xdg-open" }) {
        int failures = 0;
        EXPECT_TRUE(DesktopUrlOpener::run(
            { { QString::fromUtf8(program), { url.toString() } } }, &context, [&failures] { ++failures; }))
            << program;
        EXPECT_TRUE(waitUntil([&failures] { return failures == 1; })) << program;
    }
    // Nothing to run: false at once, and nothing reported later.
    int failures = 0;
    EXPECT_FALSE(DesktopUrlOpener::run({}, &context, [&failures] { ++failures; }));
    EXPECT_FALSE(DesktopUrlOpener::open(url, &context, [&failures] { ++failures; },
        { [](const QString &) { return std::optional<QString>(); }, [] { return QString(); } }));
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 0);
}

TEST(DesktopUrlOpener, TheOpenerGetsTheAddressAndItsSuccessIsQuiet)
{
    using namespace DesktopUrlOpenerTests;
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen"));
    const QString script = recorder(dir, QStringLiteral("opener"), seen);
    ASSERT_FALSE(script.isEmpty());

    QObject alive;
    int failures = 0;
    const QUrl url(QStringLiteral("https://vantrel.ai/auth/login?callback=http%3A%2F%2Flocalhost%3A5000&state=a+b"));
    EXPECT_TRUE(DesktopUrlOpener::open(
        url, &alive, [&failures] { ++failures; }, xdgOpenIs(script)));
    ASSERT_TRUE(waitUntil([&seen] { return QFile::exists(seen); }));
    EXPECT_EQ(contents(seen), url.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));

    // A context that is gone hears nothing.
    {
        auto context = std::make_unique<QObject>();
        DesktopUrlOpener::run({ { QStringLiteral("/bin/false"), {} } }, context.get(), [&failures] { ++failures; });
    }
    int later = 0;
    DesktopUrlOpener::run({ { QStringLiteral("/bin/false"), {} } }, &alive, [&later] { ++later; });
    ASSERT_TRUE(waitUntil([&later] { return later == 1; }));
    EXPECT_EQ(failures, 0);
}

TEST(DesktopUrlOpener, TheDesktopsOpenerComesFirstThenGioThenBrowser)
{
    const QUrl url(QStringLiteral("https://example.org/a?b=c d"));
    const QString address = url.toString(QUrl::FullyEncoded);
    struct Case
    {
        const char *name;
        QStringList installed;
        QString browser;
        QList<Command> expected;
    };
    const Case cases[] = {
        { "xdg-open", { QStringLiteral("xdg-open"), QStringLiteral("gio") }, QStringLiteral("firefox"),
            { { QStringLiteral("/usr/bin/xdg-open"), { address } } } },
        { "gio without xdg-open", { QStringLiteral("gio") }, QStringLiteral("firefox"),
            { { QStringLiteral("/usr/bin/gio"), { QStringLiteral("open"), address } } } },
        { "$BROWSER without either", {}, QStringLiteral("firefox:lynx"),
            { { QStringLiteral("firefox"), { address } }, { QStringLiteral("lynx"), { address } } } },
        { "nothing at all", {}, QString(), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopUrlOpener::Lookup lookup { [&c](const QString &name) {
                                                   return c.installed.contains(name)
                                                       ? std::optional(QStringLiteral("/usr/bin/") + name)
                                                       : std::nullopt;
                                               },
            [&c] { return c.browser; } };
        EXPECT_EQ(DesktopUrlOpener::commandsFor(url, lookup), c.expected);
    }
}

TEST(DesktopUrlOpener, BrowserVariableIsAListOfCommandsWithTheAddressInPlaceOfPercentS)
{
    const QString address = QStringLiteral("https://example.org/?q=1&r='x'");
    struct Case
    {
        const char *browser;
        QList<Command> expected;
    };
    const Case cases[] = {
        { "", {} },
        { " : :", {} },
        { "firefox", { { QStringLiteral("firefox"), { address } } } },
        { "firefox --new-tab %s", { { QStringLiteral("firefox"), { QStringLiteral("--new-tab"), address } } } },
        // Each command of the list on its own; empty entries are skipped.
        { "w3m::/usr/bin/lynx -accept_all_cookies",
            { { QStringLiteral("w3m"), { address } },
                { QStringLiteral("/usr/bin/lynx"), { QStringLiteral("-accept_all_cookies"), address } } } },
        // "%s" inside a word, and "%%" for a percent sign; the address is one word whatever it holds.
        { "open-in --url=%s --label=100%%",
            { { QStringLiteral("open-in"), { QStringLiteral("--url=") + address, QStringLiteral("--label=100%") } } } },
        // Words are split before the address goes in: quoting (double quotes) is the command's own.
        { "\"/opt/My Browser/run\" %s", { { QStringLiteral("/opt/My Browser/run"), { address } } } },
        { "browser %%s", { { QStringLiteral("browser"), { QStringLiteral("%s"), address } } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.browser);
        EXPECT_EQ(DesktopUrlOpener::browserCommands(QString::fromUtf8(c.browser), address), c.expected);
    }
}

TEST(DesktopUrlOpener, WithoutADesktopOpenerTheBrowsersAreTriedInTurn)
{
    using namespace DesktopUrlOpenerTests;
    QTemporaryDir dir;
    const QString refusedSeen = dir.filePath(QStringLiteral("refused"));
    const QString refusing = recorder(dir, QStringLiteral("refusing-browser"), refusedSeen, 3);
    const QString seen = dir.filePath(QStringLiteral("seen"));
    const QString browser = recorder(dir, QStringLiteral("browser"), seen);
    ASSERT_FALSE(refusing.isEmpty() || browser.isEmpty());
    const QUrl url(QStringLiteral("https://example.org/docs?page=2&lang=en"));
    const QString address = url.toString(QUrl::FullyEncoded);

    // One that cannot start, one that fails, then one that opens it (with its own words).
    {
        const BrowserVariable variable(dir.filePath(QStringLiteral("missing")) + QLatin1Char(':') + refusing
            + QLatin1Char(':') + browser + QStringLiteral(" --new-window %s"));
        QObject context;
        int failures = 0;
        EXPECT_TRUE(DesktopUrlOpener::open(
            url, &context, [&failures] { ++failures; }, withoutDesktopOpeners()));
        ASSERT_TRUE(waitUntil([&seen] { return QFile::exists(seen); }));
        EXPECT_EQ(contents(seen), QStringLiteral("--new-window\n") + address + QLatin1Char('\n'));
        EXPECT_EQ(contents(refusedSeen), address + QLatin1Char('\n')); // it was asked first
        EXPECT_EQ(failures, 0);
    }
    // When every one fails, that is reported once.
    {
        const BrowserVariable variable(refusing + QStringLiteral(":/bin/false"));
        QObject context;
        int failures = 0;
        EXPECT_TRUE(DesktopUrlOpener::open(
            url, &context, [&failures] { ++failures; }, withoutDesktopOpeners()));
        ASSERT_TRUE(waitUntil([&failures] { return failures == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(failures, 1);
    }
}

TEST(DesktopLinkHandler, LinksOpenedThroughQtReachTheBrowser)
{
    using namespace DesktopUrlOpenerTests;
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen"));
    const QString browser = recorder(dir, QStringLiteral("browser"), seen);
    ASSERT_FALSE(browser.isEmpty());
    const BrowserVariable variable(browser);
    const QUrl url(QStringLiteral("https://example.org/help#links"));
    {
        DesktopLinkHandler handler(withoutDesktopOpeners());
        handler.install();
        EXPECT_TRUE(QDesktopServices::openUrl(url));
        ASSERT_TRUE(waitUntil([&seen] { return QFile::exists(seen); }));
        EXPECT_EQ(contents(seen), url.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
        // A mail address takes the same road.
        QFile::remove(seen);
        const QUrl mail(QStringLiteral("mailto:help@example.org?subject=Hi"));
        EXPECT_TRUE(QDesktopServices::openUrl(mail));
        ASSERT_TRUE(waitUntil([&seen] { return QFile::exists(seen); }));
        EXPECT_EQ(contents(seen), mail.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
    }
}

// On this system as it is: xdg-open (xdg-utils, which the package depends on) outside a desktop
// session hands web links to $BROWSER too, and without any opener the app does so itself.
TEST(DesktopLinkHandler, WebLinksReachTheBrowserThroughTheSystemsOpener)
{
    using namespace DesktopUrlOpenerTests;
    if (!SystemPrograms::find(QStringLiteral("xdg-open")) && SystemPrograms::find(QStringLiteral("gio")))
        GTEST_SKIP() << "only gio is installed here, which opens links with GLib's handlers, not $BROWSER";
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("seen"));
    const QString browser = recorder(dir, QStringLiteral("browser"), seen);
    ASSERT_FALSE(browser.isEmpty());
    // No desktop session for xdg-open to hand the link to.
    const ScopedVariables variables({ { "BROWSER", browser + QStringLiteral(" %s") },
        { "XDG_CURRENT_DESKTOP", std::nullopt }, { "DESKTOP_SESSION", std::nullopt },
        { "KDE_FULL_SESSION", std::nullopt }, { "GNOME_DESKTOP_SESSION_ID", std::nullopt }, { "DISPLAY", std::nullopt },
        { "WAYLAND_DISPLAY", std::nullopt } });
    DesktopLinkHandler handler;
    handler.install();
    const QUrl url(QStringLiteral("https://example.org/guide?step=1&lang=en"));
    EXPECT_TRUE(QDesktopServices::openUrl(url));
    ASSERT_TRUE(waitUntil([&seen] { return QFile::exists(seen); }, 20000));
    EXPECT_EQ(contents(seen), url.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
}
