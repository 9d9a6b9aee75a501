// The process entry: one copy per user and state folder, a QApplication without a main window,
// and the app's composition root, which goes before the QApplication does.
#include "Vantrel/App/AppCommandLine.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/AppRoot.h"
#include "Vantrel/App/VantrelApp.h"
#include "Vantrel/App/WebViewPlugin.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Config/VantrelRuntimeState.h"
#include "Vantrel/Logging/QtMessageRouter.h"
#include "Vantrel/Platform/KeyringHelperKeychainBackend.h"
#include "Vantrel/Platform/MediaBackendChoice.h"
#include "Vantrel/Platform/MediaDeviceThread.h"
#include "Vantrel/Platform/QpaPlatformChoice.h"
#include "Vantrel/Platform/SingleInstance.h"
#include "Vantrel/Platform/WaylandDecorations.h"
#include "Vantrel/Shell/TerminationSignalWatcher.h"
#include "Vantrel/Support/AppPluginFolders.h"
#include "Vantrel/Support/ProcessEnding.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "VantrelKit/Logging/Logger.h"
#include "VantrelKit/Platform/CharacterCaseLocale.h"

#include <QApplication>
#include <QScopeGuard>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

int print(std::FILE *stream, const QString &text, int status)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    return status;
}

// A termination signal came during start-up: the steps not taken yet are skipped, and what was
// made goes, in order, as main returns.
bool endingDuringStart()
{
    if (!vantrel::ProcessEnding::requested())
        return false;
    static bool said = false;
    if (!std::exchange(said, true))
        vantrel::Logger::make(QStringLiteral("lifecycle"))
            .info(QStringLiteral("received signal %1 during start-up; ending")
                      .arg(vantrel::ProcessEnding::signalNumber()));
    return true;
}

void sayEnded()
{
    vantrel::Logger::make(QStringLiteral("lifecycle")).info(QStringLiteral("app ended"));
}

// An older version's state folder, read from its environment as this version reads its own.
QString stateFolderOf(const QHash<QString, QString> &environment)
{
    vantrel::EnvironmentMap paths;
    for (const QString &name : { QStringLiteral("VANTREL_STATE_DIR"), QStringLiteral("VANTREL_CONFIG_PATH") }) {
        if (environment.contains(name))
            paths.insert(name, environment.value(name));
    }
    return vantrel::VantrelRuntimeState::paths(paths, environment.value(QStringLiteral("HOME"))).stateDirURL;
}

} // namespace

int main(int argc, char **argv)
{
    // Help and the version are printed before anything else happens: no display, no platform,
    // no other copy of the app is reached.
    {
        QStringList given;
        for (int i = 1; i < argc; ++i)
            given << QString::fromLocal8Bit(argv[i]);
        switch (vantrel::AppCommandLine::read(given).action) {
        case vantrel::AppCommandLine::Action::help:
            return print(stdout, vantrel::AppCommandLine::helpText(), 0);
        case vantrel::AppCommandLine::Action::version:
            return print(stdout, vantrel::AppCommandLine::versionText(QStringLiteral(VANTREL_VERSION)), 0);
        default:
            break; // unknown options are judged once Qt has taken its own out
        }
    }

    // Qt's Wayland platform on a Wayland session; offscreen without a display (a server, CI)
    // rather than failing to start; a platform the user chose is kept.
    if (const auto platform = vantrel::qpaPlatformFor(vantrel::SessionEnvironment::current()))
        qputenv("QT_QPA_PLATFORM", *platform);
    // Window frames left to a compositor that draws them: Qt then loads no OpenGL driver at start.
    vantrel::WaylandDecorations::applyForProcess();
    // Under X, Qt draws into shared-memory images and waits for the server to release the
    // previous one before it paints again: a round trip that wakes this thread and Qt's X event
    // thread once more for every frame of the tray icon's idle motions (most of the wake-ups of
    // an idle app). Images sent with the drawing request cost a copy through the local socket
    // instead, which is small for the icon and for the partial repaints of the windows. A value
    // the user set is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // A media backend that can play talk mode's speech, before Qt Multimedia is first used.
    vantrel::MediaBackendChoice::applyForProcess();

    // A termination asked for during start-up ends the app in order (its socket removed) rather
    // than killing it halfway: the steps after it are skipped, and the forced exit counts from it.
    vantrel::TerminationSignalWatcher::holdUntilInstalled({ SIGTERM, SIGINT }, std::chrono::milliseconds(3000));

    // No Qt::AA_ShareOpenGLContexts here: it would load the GL driver at start. The web views'
    // plugin sets up the shared context when the first view is made (WebViewPlugin).
    QApplication app(argc, argv);
    // QApplication gave the C library the user's locale; its letter case, which Turkish breaks
    // for English words, is set once here for every library inside the app.
    vantrel::CharacterCaseLocale::useAsciiCase();
    // Qt has taken its own options out: what is left must be the app's.
    if (const auto reading = vantrel::AppCommandLine::read(QApplication::arguments().mid(1));
        reading.action == vantrel::AppCommandLine::Action::unknownOption)
        return print(stderr, vantrel::AppCommandLine::unknownOptionText(reading.option),
            vantrel::AppCommandLine::usageErrorStatus);
    vantrel::QtMessageRouter::installForApp();
    vantrel::AppControlsStyle::install();
    // Before the first widget: a screen reader's view of the app's widgets.
    vantrel::AppAccessibility::install();
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    if (sizeof(VANTREL_BUILD_NUMBER) > 1)
        app.setProperty("vantrelBuildNumber", QStringLiteral(VANTREL_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("ai.vantrel.Vantrel"));
    // A tray application: closing the last window never quits.
    QApplication::setQuitOnLastWindowClosed(false);

    if (endingDuringStart()) {
        sayEnded();
        return 0;
    }

    const QStringList arguments = QApplication::arguments();
    // One copy per state folder, decided before anything of the app starts.
    vantrel::SingleInstance instance(vantrel::VantrelPaths::stateDirURL());
    instance.setLegacyStateFolderOf(&stateFolderOf);
    switch (instance.start(arguments)) {
    case vantrel::SingleInstance::Outcome::forwarded:
        return 0;
    case vantrel::SingleInstance::Outcome::running: {
        const auto running = instance.runningCopy();
        const std::optional<qint64> pid = running ? std::optional<qint64>(running->pid) : std::nullopt;
        return print(stderr, vantrel::SingleInstance::unreachableText(pid, instance.stateDir()),
            vantrel::SingleInstance::unreachableStatus);
    }
    case vantrel::SingleInstance::Outcome::failed:
        return print(stderr, vantrel::SingleInstance::unguardedText(instance.error(), instance.stateDir()),
            vantrel::SingleInstance::unreachableStatus);
    case vantrel::SingleInstance::Outcome::ending:
    case vantrel::SingleInstance::Outcome::primary:
        break;
    }
    if (endingDuringStart()) {
        sayEnded();
        return 0;
    }

    vantrel::AppRoot::Options options;
    options.arguments = arguments;
    // The keyring through its helper, so its client libraries stay out of this process.
    options.keychain = std::make_shared<vantrel::KeyringHelperKeychainBackend>(
        vantrel::KeyringHelperKeychainBackend::findHelper(vantrel::AppPluginFolders::current()));
    const vantrel::WebViewPlugin webViews(vantrel::WebViewPlugin::defaultFolders());
    options.canvasSurfaces = webViews.canvasSurfaces();
    vantrel::ChatViewEnvironment::setDefaultHtmlPreview(webViews.htmlPreviews());
    // Said once the app below has been stopped and destroyed in order: the end a termination
    // signal asks for, told apart from the forced exit that follows it when the end stalls.
    const auto orderlyEnd = qScopeGuard(&sayEnded);
    // Once the app below has gone (its device lists, and the sound server's client with them),
    // before the QApplication does: the media device thread ends after the work under way, so
    // that nothing on it outlives what it uses. Should that work not end, the process ends here
    // rather than destroy what the thread may still touch.
    const auto stopDevices = qScopeGuard([] {
        if (vantrel::MediaDeviceThread::stop(std::chrono::milliseconds(2000)))
            return;
        vantrel::Logger::make(QStringLiteral("lifecycle"))
            .warning(QStringLiteral("the media device thread is still busy; ending without waiting for it"));
        sayEnded();
        std::fflush(nullptr);
        ::_exit(0);
    });
    vantrel::AppRoot root(std::move(options));
    if (endingDuringStart())
        return 0;
    vantrel::AppDelegate &delegate = root.app().delegate();
    QObject::connect(&instance, &vantrel::SingleInstance::argumentsReceived, &delegate,
        &vantrel::AppDelegate::handleForwardedArguments);
    // URLs given on the first start are opened like forwarded ones.
    const QStringList links = arguments.mid(1).filter(QStringLiteral("vantrel:"), Qt::CaseInsensitive);
    if (!links.isEmpty())
        delegate.handleForwardedArguments(links);
    root.start();
    if (endingDuringStart())
        return 0;
    // The quit waits for no keyring write: the account's tokens are whole wherever a write stops
    // (AuthStore), and a helper still running ends with the app.
    return app.exec();
}
