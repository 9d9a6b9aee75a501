#include "Vantrel/App/AppDeepLinkEnvironment.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Platform/SingleInstance.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/TerminationSignalWatcher.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/Support/ProcessEnding.h"

#include "../State/AppStateTestSupport.h"
#include "LogRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <thread>

#include <atomic>
#include <csignal>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

// Records every call in order; the connection mode suspends until released.
class RecordingLifecycle : public AppLifecycleServices
{
public:
    QStringList calls;
    bool holdConnectionMode = false;
    bool releaseConnectionMode = false;
    QString sessionKey = QStringLiteral("main");
    QStringList claimedUrls;
    QStringList offeredLinks; // every link offered to the sign-in matcher, as given

    void note(const QString &call) { calls.append(call); }

    void updateDockVisibility() override { note(QStringLiteral("dock")); }
    void observeAuthState() override { note(QStringLiteral("observeAuth")); }
    void removeAuthStateObserver() override { note(QStringLiteral("removeAuth")); }
    QCoro::Task<void> applyConnectionMode(ConnectionMode, bool) override
    {
        note(QStringLiteral("applyMode"));
        if (holdConnectionMode) {
            QTimer timer;
            while (!releaseConnectionMode) {
                timer.start(5);
                co_await timer;
            }
        }
        note(QStringLiteral("applyModeDone"));
    }
    void startPairingPrompters() override { note(QStringLiteral("startPairing")); }
    void stopPairingPrompters() override { note(QStringLiteral("stopPairing")); }
    void startExecApprovalsServer() override { note(QStringLiteral("startApprovalsServer")); }
    void stopExecApprovalsServer() override { note(QStringLiteral("stopApprovalsServer")); }
    void startGatewayApprovalPrompter() override { note(QStringLiteral("startApprovalPrompter")); }
    void stopGatewayApprovalPrompter() override { note(QStringLiteral("stopApprovalPrompter")); }
    void startNodeMode() override { note(QStringLiteral("startNodeMode")); }
    void stopNodeMode() override { note(QStringLiteral("stopNodeMode")); }
    void startVoiceWakeSync() override { note(QStringLiteral("startVoiceWakeSync")); }
    void stopVoiceWakeSync() override { note(QStringLiteral("stopVoiceWakeSync")); }
    void startPresenceReporting() override { note(QStringLiteral("startPresence")); }
    void stopPresenceReporting() override { note(QStringLiteral("stopPresence")); }
    QCoro::Task<void> refreshHealth() override
    {
        note(QStringLiteral("health"));
        co_return;
    }
    QCoro::Task<void> sweepPorts(ConnectionMode) override
    {
        note(QStringLiteral("portSweep"));
        co_return;
    }
    QCoro::Task<void> startAutomationBridge() override
    {
        note(QStringLiteral("startBridge"));
        co_return;
    }
    QCoro::Task<void> stopAutomationBridge() override
    {
        note(QStringLiteral("stopBridge"));
        co_return;
    }
    void offerCliInstall(const QString &reason) override { note(QStringLiteral("cliOffer:") + reason); }
    void registerShareProvider() override { note(QStringLiteral("shareProvider")); }
    QCoro::Task<QString> mainSessionKey(int timeoutMs) override
    {
        note(QStringLiteral("mainSessionKey:%1").arg(timeoutMs));
        auto copy = sessionKey; // a copy: co_return moves from what it names
        co_return copy;
    }
    void toggleChatPanel(const QString &key) override { note(QStringLiteral("togglePanel:") + key); }
    void showChat(const QString &key) override { note(QStringLiteral("showChat:") + key); }
    void closeChatPanel() override { note(QStringLiteral("closePanel")); }
    void resetChatTunnels() override { note(QStringLiteral("resetTunnels")); }
    void showPrimaryWindow() override { note(QStringLiteral("primaryWindow")); }
    void pushToTalkCommand() override { note(QStringLiteral("pushToTalk")); }
    // Claims what the app's sign-in matcher would look at: links that start, as written,
    // with the callback's scheme and host.
    bool handleAuthCallback(const QString &link) override
    {
        offeredLinks.append(link);
        if (link.startsWith(QLatin1String("vantrel://auth/"))) {
            claimedUrls.append(link);
            return true;
        }
        return false;
    }
    QCoro::Task<void> stopRemoteTunnels() override
    {
        note(QStringLiteral("stopTunnels"));
        co_return;
    }
    QCoro::Task<void> shutdownGatewayConnection() override
    {
        note(QStringLiteral("shutdownConnection"));
        co_return;
    }
    std::optional<QString> disableLaunchAgentWrites() override
    {
        note(QStringLiteral("disableLaunchAgentWrites"));
        return markerError;
    }
    QCoro::Task<void> removeGatewayLaunchAgent() override
    {
        note(QStringLiteral("removeLaunchAgent"));
        co_return;
    }
    std::optional<QString> markerError;
};

// A hot key backend that records grabs and lets the test press the key.
class FakeHotkeyBackend : public HotkeyBackend
{
public:
    std::function<void()> pressed;
    int grabs = 0;
    int ungrabs = 0;
    bool grab(std::function<void()> handler) override
    {
        ++grabs;
        pressed = std::move(handler);
        return true;
    }
    void ungrab() override
    {
        ++ungrabs;
        pressed = nullptr;
    }
};

// The watcher leaves SIGTERM/SIGINT ignored after stop(); the rest of the test process (and the
// children other tests start) must get the default dispositions back.
struct SignalDispositionGuard
{
    SignalDispositionGuard()
    {
        ::sigaction(SIGTERM, nullptr, &term);
        ::sigaction(SIGINT, nullptr, &interrupt);
    }
    ~SignalDispositionGuard()
    {
        ::sigaction(SIGTERM, &term, nullptr);
        ::sigaction(SIGINT, &interrupt, nullptr);
        // The signals a test raised marked this process as ending; the next test starts afresh.
        ProcessEnding::forget();
    }
    struct sigaction term = {};
    struct sigaction interrupt = {};
};

struct Fixture
{
    SignalDispositionGuard signalGuard;
    std::shared_ptr<RecordingLifecycle> services = std::make_shared<RecordingLifecycle>();
    FakeHotkeyBackend *backend = new FakeHotkeyBackend;
    GlobalHotkey hotkey { std::unique_ptr<HotkeyBackend>(backend) };
    std::atomic<int> exits { 0 };
    int terminations = 0;
    TerminationSignalWatcher watcher { {
        [this] { services->note(QStringLiteral("signalStopsPairing")); },
        [this] { ++terminations; },
        [this] { ++exits; },
        std::chrono::milliseconds(20),
    } };
    QStringList deepLinks;
    // The app's own link handling, when a test wants it instead of the recording one.
    std::function<QCoro::Task<void>(QString)> handleDeepLink;

    std::unique_ptr<AppDelegate> makeDelegate(QStringList arguments = {})
    {
        AppDelegate::Dependencies deps;
        deps.services = services;
        deps.hotkey = &hotkey;
        deps.signalWatcher = &watcher;
        deps.arguments = std::move(arguments);
        deps.cliPromptDelayMs = 40;
        deps.primaryWindowDelayMs = 20;
        if (handleDeepLink) {
            deps.handleDeepLink = handleDeepLink;
            return std::make_unique<AppDelegate>(std::move(deps));
        }
        deps.handleDeepLink = [this](QString link) -> QCoro::Task<void> {
            deepLinks.append(link);
            const QString host = QUrl(link).host();
            services->note(QStringLiteral("deepLink:") + host);
            QTimer timer;
            timer.start(5);
            co_await timer; // a suspension, so order matters
            services->note(QStringLiteral("deepLinkDone:") + host);
        };
        return std::make_unique<AppDelegate>(std::move(deps));
    }
};

} // namespace

TEST(AppLifecycle, LaunchStartsServicesInOrderAfterTheConnectionMode)
{
    Fixture f;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // Nothing queued runs before the launch call returns.
    EXPECT_EQ(f.services->calls, QStringList({ QStringLiteral("observeAuth"), QStringLiteral("shareProvider") }));
    EXPECT_TRUE(f.hotkey.isRegistered());
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("cliOffer:launch")); }));
    const QStringList expected = {
        QStringLiteral("observeAuth"),
        QStringLiteral("shareProvider"),
        QStringLiteral("dock"),
        QStringLiteral("startPairing"),
        QStringLiteral("startApprovalsServer"),
        QStringLiteral("startApprovalPrompter"),
        QStringLiteral("startNodeMode"),
        QStringLiteral("startVoiceWakeSync"),
        QStringLiteral("startPresence"),
        QStringLiteral("health"),
        QStringLiteral("portSweep"),
        QStringLiteral("stopBridge"),
        QStringLiteral("primaryWindow"),
        QStringLiteral("cliOffer:launch"),
    };
    EXPECT_EQ(f.services->calls, expected);
    EXPECT_TRUE(f.watcher.hasSources());
}

// A termination signal marks the process as ending where it comes: a launch after it starts
// nothing, and one under way (here while the connection mode is applied) starts nothing more.
TEST(AppLifecycle, ASignalDuringTheLaunchSkipsTheStepsNotTakenYet)
{
    for (const bool beforeLaunch : { true, false }) {
        SCOPED_TRACE(beforeLaunch ? "before the launch" : "while the connection mode is applied");
        vantrel::test::IsolatedEnvironment env;
        vantrel::test::StateFixture stateFixture;
        auto state = stateFixture.make();
        Fixture f;
        f.services->holdConnectionMode = true;
        AppDelegate::Dependencies deps;
        deps.services = f.services;
        deps.state = state.get();
        deps.hotkey = &f.hotkey;
        deps.signalWatcher = &f.watcher;
        deps.cliPromptDelayMs = 40;
        deps.primaryWindowDelayMs = 20;
        AppDelegate delegate(std::move(deps));
        // What the signal handler does, without ending the test's process.
        if (beforeLaunch)
            ProcessEnding::markFromSignal(SIGTERM);
        delegate.applicationDidFinishLaunching();
        if (!beforeLaunch) {
            ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("applyMode")); }));
            ProcessEnding::markFromSignal(SIGTERM);
            f.services->releaseConnectionMode = true;
            ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("applyModeDone")); }));
        }
        // Past every delay of the launch.
        bool past = false;
        QTimer::singleShot(100, [&past] { past = true; });
        ASSERT_TRUE(waitUntil([&] { return past; }));
        // The watcher is there to turn the signal into the quit.
        EXPECT_TRUE(f.watcher.hasSources());
        for (const char *step :
            { "startPairing", "startApprovalsServer", "startNodeMode", "startVoiceWakeSync", "cliOffer:launch" })
            EXPECT_FALSE(f.services->calls.contains(QLatin1String(step))) << step;
        if (beforeLaunch) {
            EXPECT_EQ(f.services->calls, QStringList()) << f.services->calls.join(u' ').toStdString();
            EXPECT_FALSE(f.hotkey.isRegistered());
        }
        f.watcher.stop();
        ProcessEnding::forget();
    }
}

TEST(AppLifecycle, TerminationStopsInOrder)
{
    Fixture f;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("cliOffer:launch")); }));
    f.services->calls.clear();
    delegate->applicationWillTerminate();
    const QStringList expected = {
        QStringLiteral("removeAuth"),
        QStringLiteral("stopPresence"),
        QStringLiteral("stopPairing"),
        QStringLiteral("stopApprovalsServer"),
        QStringLiteral("stopApprovalPrompter"),
        QStringLiteral("stopNodeMode"),
        QStringLiteral("stopVoiceWakeSync"),
        QStringLiteral("closePanel"),
        QStringLiteral("resetTunnels"),
        QStringLiteral("stopTunnels"),
        QStringLiteral("shutdownConnection"),
        QStringLiteral("stopBridge"),
    };
    EXPECT_EQ(f.services->calls, expected);
    EXPECT_FALSE(f.hotkey.isRegistered());
    EXPECT_EQ(f.backend->ungrabs, 1);
    EXPECT_FALSE(f.watcher.hasSources());
}

TEST(AppLifecycle, ServicesWaitForTheConnectionModeButOtherQueuedStepsDoNot)
{
    vantrel::test::IsolatedEnvironment env;
    vantrel::test::StateFixture stateFixture;
    auto state = stateFixture.make();
    state->setAutomationBridgeEnabled(true);
    Fixture f;
    f.services->holdConnectionMode = true;
    AppDelegate::Dependencies deps;
    deps.services = f.services;
    deps.state = state.get();
    deps.signalWatcher = &f.watcher;
    deps.cliPromptDelayMs = 40;
    deps.primaryWindowDelayMs = 20;
    AppDelegate delegate(std::move(deps));
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(state->showDockIcon());
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("primaryWindow")); }));
    // The other queued steps ran while the mode was being applied; the services did not.
    EXPECT_TRUE(f.services->calls.contains(QStringLiteral("startBridge")));
    EXPECT_FALSE(f.services->calls.contains(QStringLiteral("startPairing")));
    // A termination asked for meanwhile is handled in order.
    EXPECT_TRUE(f.watcher.hasSources());
    f.services->releaseConnectionMode = true;
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("startVoiceWakeSync")); }));
    EXPECT_EQ(f.services->calls.indexOf(QStringLiteral("applyModeDone")) + 1,
        f.services->calls.indexOf(QStringLiteral("startPairing")));
    EXPECT_TRUE(f.watcher.hasSources());
    f.watcher.stop();
}

TEST(AppLifecycle, ChatFlagsOpenTheMainSessionChat)
{
    struct Case
    {
        QStringList arguments;
        bool opens;
    };
    const std::vector<Case> cases = {
        { { QStringLiteral("--chat") }, true },
        { { QStringLiteral("--webchat") }, true },
        { { QStringLiteral("--Chat") }, false },
        { { QStringLiteral("--chatty") }, false },
        { {}, false },
    };
    for (const auto &c : cases) {
        Fixture f;
        f.services->sessionKey = QStringLiteral("agent:main");
        auto delegate = f.makeDelegate(c.arguments);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("cliOffer:launch")); }));
        EXPECT_EQ(f.services->calls.contains(QStringLiteral("showChat:agent:main")), c.opens)
            << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(f.services->calls.contains(QStringLiteral("mainSessionKey:15000")), c.opens);
    }
}

TEST(AppLifecycle, AttachOnlyFlags)
{
    EXPECT_TRUE(AppDelegate::wantsAttachOnly({ QStringLiteral("--attach-only") }));
    EXPECT_TRUE(AppDelegate::wantsAttachOnly({ QStringLiteral("--no-launchd") }));
    EXPECT_FALSE(AppDelegate::wantsAttachOnly({ QStringLiteral("--attach-only=1") }));
    EXPECT_FALSE(AppDelegate::wantsAttachOnly({ QStringLiteral("--No-Launchd") }));

    Fixture ok;
    auto delegate = ok.makeDelegate({ QStringLiteral("--no-launchd") });
    delegate->applyAttachOnlyOverrideIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return ok.services->calls.contains(QStringLiteral("removeLaunchAgent")); }));

    Fixture failing;
    failing.services->markerError = QStringLiteral("read-only folder");
    auto other = failing.makeDelegate({ QStringLiteral("--attach-only") });
    other->applyAttachOnlyOverrideIfNeeded();
    QCoreApplication::processEvents();
    EXPECT_EQ(failing.services->calls, QStringList { QStringLiteral("disableLaunchAgentWrites") });
}

TEST(AppLifecycle, UrlsAreHandledOneAfterAnotherAndSignInCallbacksAreClaimed)
{
    Fixture f;
    auto delegate = f.makeDelegate();
    delegate->openLinks({ QStringLiteral("vantrel://agent?message=a"), QStringLiteral("vantrel://auth/callback?code=1"),
        QStringLiteral("vantrel://gateway?host=x") });
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("deepLinkDone:gateway")); }));
    EXPECT_EQ(f.services->calls,
        QStringList({ QStringLiteral("deepLink:agent"), QStringLiteral("deepLinkDone:agent"),
            QStringLiteral("deepLink:gateway"), QStringLiteral("deepLinkDone:gateway") }));
    EXPECT_EQ(f.services->claimedUrls.size(), 1);
}

TEST(AppLifecycle, ForwardedArgumentsOpenLinksOrShowTheApp)
{
    Fixture f;
    auto delegate = f.makeDelegate();
    delegate->handleForwardedArguments({ QStringLiteral("/usr/bin/Vantrel"),
        QStringLiteral("vantrel://agent?message=hi"), QStringLiteral("not a link") });
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("deepLinkDone:agent")); }));
    EXPECT_FALSE(f.services->calls.contains(QStringLiteral("primaryWindow")));

    f.services->calls.clear();
    delegate->handleForwardedArguments({ QStringLiteral("/usr/bin/Vantrel") });
    EXPECT_EQ(f.services->calls, QStringList { QStringLiteral("primaryWindow") });
}

TEST(AppLifecycle, LinksThatCannotBeReadStillReachTheDeepLinksToBeTold)
{
    Fixture f;
    auto delegate = f.makeDelegate();
    const QStringList broken { QStringLiteral("vantrel://agent?message=%zz"), QStringLiteral("vantrel://ag ent"),
        QStringLiteral("VANTREL:") };
    delegate->handleForwardedArguments(QStringList { QStringLiteral("/usr/bin/Vantrel") } + broken);
    ASSERT_TRUE(waitUntil([&] { return f.deepLinks.size() == 3; }));
    EXPECT_EQ(f.deepLinks, broken);
    // Links were given: not a plain second start.
    EXPECT_FALSE(f.services->calls.contains(QStringLiteral("primaryWindow")));
}

// Counts the "Link not opened" notices as they are shown, and the most open at once.
class NoticeWatch : public QObject
{
public:
    static QList<QMessageBox *> open()
    {
        QList<QMessageBox *> boxes;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->windowTitle() == QLatin1String("Link not opened"))
                boxes.append(box);
        }
        return boxes;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) {
            ++shown;
            // Counted once the box is visible, after the show event.
            QMetaObject::invokeMethod(
                this, [this] { mostAtOnce = std::max(mostAtOnce, open().size()); }, Qt::QueuedConnection);
        }
        return false;
    }
    // Closes the one notice open and waits until it is gone.
    static bool closeOpen()
    {
        const QList<QMessageBox *> boxes = open();
        if (boxes.size() != 1)
            return false;
        QPointer<QMessageBox> box(boxes.first());
        box->button(QMessageBox::Ok)->click();
        return waitUntil([&] { return box.isNull(); });
    }
    int shown = 0;
    qsizetype mostAtOnce = 0;
};

// Fifty second starts, each handing the running app a link it cannot read, open one notice:
// the links behind it wait until it is closed and are then only logged. Another shows only once
// a second has passed since it closed, however long it was open (the handler's clock is the
// test's).
TEST(AppLifecycle, UnreadableLinksFromSecondStartsOpenOneNoticeAtATime)
{
    vantrel::test::IsolatedEnvironment env;
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    Fixture f;
    qint64 now = 1'000'000;
    DeepLinkHandler handler(makeAppDeepLinkEnvironment(f.services), nullptr, [&now] { return now; });
    int received = 0;
    int handled = 0;
    f.handleDeepLink = [&handler, &received, &handled](QString link) -> QCoro::Task<void> {
        ++received;
        co_await handler.handleText(link);
        ++handled;
    };
    auto delegate = f.makeDelegate({ QStringLiteral("Vantrel") });
    const QString state = env.path(QStringLiteral("state"));
    SingleInstance primary(state);
    ASSERT_EQ(primary.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    QObject::connect(
        &primary, &SingleInstance::argumentsReceived, delegate.get(), &AppDelegate::handleForwardedArguments);
    NoticeWatch notices;
    qApp->installEventFilter(&notices);
    const auto cleanup = qScopeGuard([&] {
        qApp->removeEventFilter(&notices);
        for (QMessageBox *box : NoticeWatch::open())
            delete box;
    });
    auto *recorder = test::LogRecorder::instance();
    if (recorder)
        recorder->clear();
    // Each as a second start hands it over: a connection and a message of its own. The start
    // waits for the primary's answer, which this thread's event loop gives meanwhile.
    const auto handOver = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            std::atomic<int> outcome { -1 };
            std::thread second([&state, &outcome, i] {
                SingleInstance start(state);
                outcome
                    = int(start.start({ QStringLiteral("Vantrel"), QStringLiteral("vantrel://ag ent?n=%1").arg(i) }));
            });
            const bool ended = waitUntil([&] { return outcome.load() >= 0; }, 60000);
            second.join();
            EXPECT_TRUE(ended);
            EXPECT_EQ(outcome.load(), int(SingleInstance::Outcome::forwarded));
        }
        return waitUntil([&] { return received == from + count; });
    };
    const auto logged = [&] {
        return recorder ? recorder->lines(QStringLiteral("ai.vantrel::DeepLink"))
                              .filter(QStringLiteral("warning: link not opened: "))
                              .size()
                        : 0;
    };
    ASSERT_TRUE(handOver(0, 50));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.shown, 1);
    EXPECT_EQ(NoticeWatch::open().size(), 1);
    EXPECT_EQ(handled, 0);

    // Long after it was shown, but right after it closed: the ones that waited show nothing.
    now += 60'000;
    ASSERT_TRUE(NoticeWatch::closeOpen());
    ASSERT_TRUE(waitUntil([&] { return handled == 50; }));
    EXPECT_EQ(notices.shown, 1);
    if (recorder) {
        EXPECT_EQ(logged(), 50);
    }
    now += DeepLinkHandler::promptSpacingMs - 1;
    ASSERT_TRUE(handOver(50, 1));
    ASSERT_TRUE(waitUntil([&] { return handled == 51; }));
    EXPECT_EQ(notices.shown, 1);
    // A second after the close, the next shows; one handed over while it is open waits.
    now += 1;
    ASSERT_TRUE(handOver(51, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.shown, 2);
    EXPECT_EQ(handled, 51);
    now += 60'000;
    ASSERT_TRUE(NoticeWatch::closeOpen());
    ASSERT_TRUE(waitUntil([&] { return handled == 53; }));
    EXPECT_EQ(notices.shown, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.mostAtOnce, 1);
    if (recorder) {
        EXPECT_EQ(logged(), 53);
    }
}

// "Run" runs what a link asks for: the question takes no key typed as it appears (the user was
// typing elsewhere) until it has been seen.
TEST(AppLifecycle, ALinksRunQuestionTakesNoKeyBeforeItIsSeen)
{
    Fixture f;
    const std::shared_ptr<DeepLinkEnvironment> links = makeAppDeepLinkEnvironment(f.services);
    std::optional<bool> answer;
    auto ask = [&]() -> QCoro::Task<void> {
        answer = co_await links->confirm(QStringLiteral("Run Vantrel agent?"), QStringLiteral("hello"));
    };
    auto asking = ask();
    QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space }) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box.data();
        QTest::keyClick(target, key);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value()) << "answered by keys typed before it was seen";
    ASSERT_TRUE(box);
    for (QAbstractButton *button : box->buttons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    box->reject();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
}

TEST(AppLifecycle, LinksReachTheSignInMatcherAsReceived)
{
    // A parsed URL would lower-case "Vantrel" and "AUTH" and rewrite the escapes; the matcher
    // must see the text exactly as the second start (or the command line) gave it.
    Fixture f;
    auto delegate = f.makeDelegate();
    const QStringList forwarded { QStringLiteral("Vantrel://AUTH/callback?idToken=a%2Bb&email=x%40y"),
        QStringLiteral("vantrel://auth/callback?idToken=%7e+&uid=U"), QStringLiteral("VANTREL://agent?message=hi") };
    delegate->handleForwardedArguments(QStringList { QStringLiteral("/usr/bin/Vantrel") } + forwarded);
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("deepLinkDone:agent")); }));
    EXPECT_EQ(f.services->offeredLinks, forwarded);
    EXPECT_EQ(f.services->claimedUrls, QStringList { forwarded.at(1) });
    // Not claimed as written, so it goes on to the deep links (parsed there).
    EXPECT_TRUE(f.services->calls.contains(QStringLiteral("deepLink:auth")));
}

TEST(AppLifecycle, HotkeyTogglesTheChatPanelAndKeepsTheFirstHandler)
{
    Fixture f;
    auto delegate = f.makeDelegate();
    delegate->applicationDidFinishLaunching();
    int other = 0;
    f.hotkey.registerHandler([&] { ++other; });
    EXPECT_EQ(f.backend->grabs, 1);
    ASSERT_TRUE(f.backend->pressed);
    f.backend->pressed();
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("togglePanel:main")); }));
    EXPECT_EQ(other, 0);
    f.hotkey.unregister();
    EXPECT_FALSE(f.backend->pressed);
}

TEST(TerminationSignalWatcher, FirstSignalRequestsOneTerminationAndAForcedExit)
{
    Fixture f;
    f.watcher.install(SIGTERM);
    f.watcher.install(SIGINT);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ASSERT_TRUE(waitUntil([&] { return f.exits.load() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.terminations, 1);
    EXPECT_EQ(f.services->calls, QStringList { QStringLiteral("signalStopsPairing") });
    EXPECT_TRUE(f.watcher.terminationRequested());
    // After stop the signals stay ignored: raising one does not end the test process.
    f.watcher.stop();
    EXPECT_FALSE(f.watcher.terminationRequested());
    ::raise(SIGTERM);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.terminations, 1);
}

// The forced exit counts from the signal itself: a start-up that stalls before the watcher is
// installed (here forever) still ends, with status 0, the delay after the signal.
TEST(TerminationSignalWatcherDeathTest, TheForcedExitCountsFromTheSignalWhereverStartUpIs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignalWatcher::holdUntilInstalled({ SIGTERM }, std::chrono::milliseconds(50));
            ::raise(SIGTERM);
            // A start-up step that stalls: only the forced exit can end this.
            for (;;)
                ::pause();
        },
        testing::ExitedWithCode(0), "forced exit");
}

TEST(Updater, TheDisabledControllerOffersNothing)
{
    auto updater = makeUpdaterController();
    EXPECT_FALSE(updater->isAvailable());
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    updater->checkForUpdates();
    EXPECT_FALSE(updater->updateStatus().isUpdateReady());
}

TEST(AppLifecycle, ChatCommandAtTheFirstStartOpensTheChat)
{
    Fixture f;
    auto delegate = f.makeDelegate({ QStringLiteral("Vantrel"), DesktopShortcuts::toggleChatSwitch });
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("togglePanel:main")); }));
}

#ifdef VANTREL_APP_PATH
// Where the desktop has no shortcut service, its keyboard settings run the app's commands; a
// second start hands them to the running app over the single-instance socket.
TEST(AppLifecycle, DesktopCommandsReachTheRunningAppOverItsSocket)
{
    vantrel::test::IsolatedEnvironment env;
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    Fixture f;
    auto delegate = f.makeDelegate({ QStringLiteral("Vantrel") });
    SingleInstance primary(VantrelPaths::stateDirURL());
    ASSERT_EQ(primary.start({ QStringLiteral("Vantrel") }), SingleInstance::Outcome::primary);
    QObject::connect(
        &primary, &SingleInstance::argumentsReceived, delegate.get(), &AppDelegate::handleForwardedArguments);

    const auto runSecond = [](const QString &command) {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(VANTREL_APP_PATH), { command });
        const bool ended = waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000);
        return ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    };
    ASSERT_TRUE(runSecond(DesktopShortcuts::toggleChatSwitch)) << "the second start did not hand over and end";
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("togglePanel:main")); }));
    ASSERT_TRUE(runSecond(DesktopShortcuts::pushToTalkSwitch));
    ASSERT_TRUE(waitUntil([&] { return f.services->calls.contains(QStringLiteral("pushToTalk")); }));
    // Each command does its one thing: no window is shown for them, the chat toggled once.
    EXPECT_FALSE(f.services->calls.contains(QStringLiteral("primaryWindow")));
    EXPECT_EQ(f.services->calls.count(QStringLiteral("togglePanel:main")), 1);
}

// A termination signal at a moment of the start (given by strace as the app reaches a call)
// ends the app in order and at once: the steps after it are skipped (no tray icon, no sweep,
// no automation bridge), its end is logged, and no forced exit is needed.
TEST(AppLifecycle, ASignalAtEachMomentOfTheStartEndsTheAppInOrder)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "needs strace to send the signal at a moment of the start";
    struct Row
    {
        const char *moment;
        QString path;
        const char *call;
    };
    vantrel::test::IsolatedEnvironment env;
    const QString state = VantrelPaths::stateDirURL();
    const QList<Row> rows {
        { "the state folder's lock", SingleInstance::lockPath(state), "flock" },
        // The process's first bind: the single-instance socket, as the lock has been taken.
        { "the single-instance socket", QString(), "bind" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.moment);
        QDir(state).removeRecursively();
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively();
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        const QString call = QLatin1String(row.call);
        QStringList words { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
            QStringLiteral("/dev/null") };
        if (!row.path.isEmpty())
            words << QStringLiteral("-P") << row.path;
        words << QStringLiteral("-e") << QStringLiteral("trace=") + call << QStringLiteral("-e")
              << QStringLiteral("inject=%1:signal=SIGTERM:when=1").arg(call) << QStringLiteral(VANTREL_APP_PATH)
              << QStringLiteral("--attach-only");
        app.start(strace, words);
        ASSERT_TRUE(app.waitForStarted(60000));
        const auto stop = qScopeGuard([&app] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished(60000);
            }
        });
        // Generous: the bound that counts is the forced exit's, which must not have come.
        ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 120000));
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_FALSE(errors.contains(QLatin1String("forced exit"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String("received signal 15"))) << errors.toStdString();
        EXPECT_TRUE(errors.trimmed().endsWith(QLatin1String("app ended"))) << errors.toStdString();
        for (const char *step : { "status item shown", "port sweep starting", "AutomationBridge host started" })
            EXPECT_FALSE(errors.contains(QLatin1String(step))) << step << "\n" << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(SingleInstance::defaultSocketPath(state)));
    }
}

// A termination asked for while the app is still starting (here behind a configuration file
// too large to read) ends it in order: a normal exit, its socket removed.
TEST(AppLifecycle, ATerminationDuringStartUpEndsTheAppInOrder)
{
    vantrel::test::IsolatedEnvironment env;
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const QString config = qEnvironmentVariable("VANTREL_CONFIG_PATH");
    QDir().mkpath(QFileInfo(config).absolutePath());
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    ASSERT_TRUE(QFile::resize(config, 33 * 1024 * 1024)); // sparse: costs no disk
    const QString socket = SingleInstance::defaultSocketPath(VantrelPaths::stateDirURL());

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VANTREL_APP_PATH), { QStringLiteral("--attach-only") });
    ASSERT_TRUE(app.waitForStarted(60000));
    const auto stop = qScopeGuard([&app] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(60000);
        }
    });
    // Generous limits: a start on a busy machine takes seconds.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket) || app.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(app.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by signal " << app.exitCode();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}
#endif
