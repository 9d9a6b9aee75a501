// The real app on an X desktop (a virtual server, a window manager, a tray host, the
// accessibility bus on the session bus, a keyring), signed in with its main window and the tray
// icon on the screen, ended by SIGTERM or SIGINT: it ends in order (its own last log
// line is there and its forced exit never came), starts or reconnects nothing after the signal,
// and exits with status 0.
//
// ctest runs this as VantrelTests.AppTerminationUnderX (xvfb-run, a private session bus and
// tests/secret-service-session.sh); elsewhere it skips.

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Platform/InMemoryKeychainBackend.h"
#include "VantrelProtocol/Json.h"

#include "DevGateway.h"
#include "MissingTool.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>

using namespace vantrel;

#if defined(VANTREL_APP_PATH) && defined(VANTREL_KEYRING_HELPER_PATH)

namespace AppTerminationUnderXTests {

// A helper program that ends with the test, however the test ends.
class Helper : public QProcess
{
public:
    ~Helper() override
    {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitForFinished(30000))
            kill();
        waitForFinished(30000);
    }
};

struct AppWindow
{
    QString name;
    bool viewable = false;
};

// The windows of process `pid` on the display, anywhere in the tree (the tray host and the
// window manager take the app's windows into their own).
QList<AppWindow> windowsOf(qint64 pid)
{
    QList<AppWindow> found;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return found;
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const std::function<void(xcb_window_t)> walk = [&](xcb_window_t window) {
        xcb_get_property_reply_t *owner = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (owner && xcb_get_property_value_length(owner) == 4
            && *static_cast<const quint32 *>(xcb_get_property_value(owner)) == quint32(pid)) {
            AppWindow seen;
            xcb_get_window_attributes_reply_t *attributes
                = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
            seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_property_reply_t *name = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, nameAtom, utf8, 0, 256), nullptr);
            if (name)
                seen.name = QString::fromUtf8(
                    static_cast<const char *>(xcb_get_property_value(name)), xcb_get_property_value_length(name));
            std::free(name);
            found.append(seen);
        }
        std::free(owner);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const QList<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        for (const xcb_window_t child : list)
            walk(child);
    };
    walk(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root);
    return found;
}

// The messages of the app's diagnostics log, in order.
QStringList loggedMessages(const QString &stateHome)
{
    QStringList messages;
    QFile file(stateHome + QStringLiteral("/Vantrel/logs/diagnostics.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    while (!file.atEnd()) {
        const auto record = protocol::Json::parse(file.readLine());
        const protocol::AnyCodable *event = record ? record->find(QLatin1StringView("event")) : nullptr;
        if (const auto text = event ? event->stringValue() : std::nullopt)
            messages.append(*text);
    }
    return messages;
}

// An ID token that stays fresh for the whole test, so that the app refreshes nothing at start.
QString freshIdToken()
{
    const QByteArray payload = R"({"exp":)" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400)
        + R"(,"sub":"uid-x","email":"x@example.org"})";
    return QStringLiteral("eyJhbGciOiJub25lIn0.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

} // namespace AppTerminationUnderXTests

// The quit used to go through Qt's closing of every top-level window, which the main window
// refuses (it hides instead) and which then left the tray icon's window open: the quit was
// dropped in most runs, and the app ran on (reconnecting, asking for the accessibility bus again)
// until its forced exit. Which window Qt asks first changes from run to run (about every other
// start was dropped), so each signal ends four starts.
TEST(AppTerminationUnderX, SigtermAndSigintEndTheSignedInAppInOrder)
{
    using namespace AppTerminationUnderXTests;
    if (qEnvironmentVariableIsEmpty("VANTREL_APP_TERMINATION_TEST"))
        GTEST_SKIP() << "needs an X server, a session bus and a keyring (ctest VantrelTests.AppTerminationUnderX)";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        VANTREL_MISSING_TOOL() << "no X display (the suite runs this under xvfb-run)";
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (openbox.isEmpty() || trayer.isEmpty())
        VANTREL_MISSING_TOOL() << "needs openbox and trayer (scripts/install-deps.sh)";

    Helper manager;
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.start(openbox, { QStringLiteral("--sm-disable") });
    ASSERT_TRUE(manager.waitForStarted(30000));
    Helper tray;
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.start(trayer,
        { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("64"),
            QStringLiteral("--height"), QStringLiteral("24") });
    ASSERT_TRUE(tray.waitForStarted(30000));

    const QString token = QStringLiteral("termination-token");
    std::unique_ptr<devgateway::DevGateway> gateway(devgateway::DevGateway::start(0, token, QString()));
    ASSERT_TRUE(gateway);
    auto keyring = std::make_shared<KeyringHelperKeychainBackend>(QStringLiteral(VANTREL_KEYRING_HELPER_PATH));
    KeychainBackend::setShared(keyring);
    const auto restoreKeyring
        = qScopeGuard([] { KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>()); });

    for (const int signal : { SIGTERM, SIGINT }) {
        for (int start = 1; start <= 4; ++start) {
            SCOPED_TRACE(testing::Message() << "signal " << signal << ", start " << start);
            test::IsolatedEnvironment env;
            QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
            const QString config = qEnvironmentVariable("VANTREL_CONFIG_PATH");
            QDir().mkpath(QFileInfo(config).absolutePath());
            {
                QFile file(config);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QStringLiteral(R"({"gateway": {"mode": "local", "port": %1, "auth": {"token": "%2"},)"
                                          R"( "remote": {"url": "ws://127.0.0.1:%1"}}})")
                               .arg(gateway->port())
                               .arg(token)
                               .toUtf8());
            }
            // Onboarding done, the diagnostics log on, and signed in (through the keyring the app
            // uses): the app opens its main window.
            auto defaults = std::make_shared<UserDefaults>(
                UserDefaults::suiteFilePath(QString::fromLatin1(UserDefaults::standardSuiteName)));
            defaults->setBool(QStringLiteral("vantrel.onboardingSeen"), true);
            defaults->setBool(QStringLiteral("vantrel.debug.fileLogEnabled"), true);
            {
                AuthStore store(defaults);
                ASSERT_TRUE(test::runVoidTask(store.signIn(freshIdToken(), QStringLiteral("x@example.org"),
                                                  QStringLiteral("uid-x"), QStringLiteral("refresh-x")),
                    60000));
                ASSERT_TRUE(keyring->isKeyringAvailable()) << "no keyring answered on this bus";
            }

            QByteArray errors; // before the app, whose end may still add to it
            Helper app;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
            environment.insert(QStringLiteral("VANTREL_GATEWAY_PORT"), QString::number(gateway->port()));
            environment.insert(QStringLiteral("VANTREL_GATEWAY_TOKEN"), token);
            environment.insert(QStringLiteral("VANTREL_SERVICE_MANAGER"), QStringLiteral("direct"));
            // The app as a user runs it: its settings from the file written above, not in memory.
            environment.remove(QStringLiteral("VANTREL_RUNNING_TESTS"));
            app.setProcessEnvironment(environment);
            app.setProcessChannelMode(QProcess::SeparateChannels);
            QObject::connect(
                &app, &QProcess::readyReadStandardError, &app, [&] { errors += app.readAllStandardError(); });
            QObject::connect(&app, &QProcess::readyReadStandardOutput, &app, [&] { app.readAllStandardOutput(); });
            app.start(QStringLiteral(VANTREL_APP_PATH), { QStringLiteral("--attach-only") });
            ASSERT_TRUE(app.waitForStarted(60000));

            // Generous: a start on a busy machine takes seconds. Ready: connected, the main window
            // and the tray icon on the screen.
            const QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
            QList<AppWindow> shown;
            const bool ready = test::waitUntil(
                [&] {
                    if (app.state() != QProcess::Running)
                        return true;
                    shown.clear();
                    for (const AppWindow &window : windowsOf(app.processId())) {
                        if (window.viewable)
                            shown.append(window);
                    }
                    const bool mainWindow = std::any_of(shown.begin(), shown.end(),
                        [](const AppWindow &w) { return w.name == QLatin1String("Vantrel"); });
                    return mainWindow && shown.size() >= 2
                        && loggedMessages(stateHome).contains(QStringLiteral("app ready"));
                },
                180000);
            ASSERT_EQ(app.state(), QProcess::Running) << errors.toStdString();
            ASSERT_TRUE(ready) << "windows shown: " << shown.size() << "\n"
                               << loggedMessages(stateHome).join(QLatin1Char('\n')).toStdString();

            QElapsedTimer sinceSignal;
            sinceSignal.start();
            ASSERT_EQ(::kill(pid_t(app.processId()), signal), 0);
            ASSERT_TRUE(test::waitUntil([&] { return app.state() == QProcess::NotRunning; }, 120000));
            // For the reader only: the bound is the forced exit's, checked below.
            std::cout << "ended " << sinceSignal.elapsed() << " ms after signal " << signal << "\n";
            errors += app.readAllStandardError();
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0);
            EXPECT_FALSE(errors.contains("forced exit")) << errors.toStdString();
            // The end in order is the app's last word, after the signal's; nothing connects between.
            const QStringList messages = loggedMessages(stateHome);
            const qsizetype received = messages.indexOf(QStringLiteral("received signal %1; terminating").arg(signal));
            ASSERT_GE(received, 0) << messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(messages.last().toStdString(), "app ended") << messages.join(QLatin1Char('\n')).toStdString();
            const QStringList afterSignal = messages.mid(received);
            for (const QString &message : afterSignal) {
                EXPECT_FALSE(message.contains(QLatin1String("connecting"))
                    || message.startsWith(QLatin1String("gateway connect"))
                    || message.contains(QLatin1String("starting")))
                    << afterSignal.join(QLatin1Char('\n')).toStdString();
            }
        }
    }
}

#endif
