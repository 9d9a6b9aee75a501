#include "VoicePushToTalkHotkeys.h"

#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Shell/DesktopShortcutHotkeyBackend.h"
#include "VantrelKit/Async/Detached.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace vantrel {

namespace {

QCoro::Task<void> run(std::function<QCoro::Task<void>()> action)
{
    if (action) {
        QCoro::Task<void> task = action();
        co_await std::move(task);
    }
}

} // namespace

VoicePushToTalkHotkey::Actions VoicePushToTalkHotkey::defaultActions()
{
    Actions actions;
    actions.begin = []() -> QCoro::Task<void> {
        if (VoicePushToTalk *ptt = VoicePushToTalk::current())
            co_await ptt->begin(VoicePushToTalk::CaptureMode::holdToTalk);
    };
    actions.end = []() -> QCoro::Task<void> {
        if (VoicePushToTalk *ptt = VoicePushToTalk::current())
            ptt->end();
        co_return;
    };
    return actions;
}

VoicePushToTalkHotkey::VoicePushToTalkHotkey(HotkeyBackend *backend, Actions actions, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_actions(std::move(actions))
    , m_logger(Logger::make(QStringLiteral("voicewake.ptt")))
{
}

VoicePushToTalkHotkey::~VoicePushToTalkHotkey()
{
    stopMonitoring();
}

void VoicePushToTalkHotkey::setEnabled(bool enabled)
{
    if (ProcessInfoSupport::isRunningTests() && !m_ignoreTestRun)
        return;
    if (enabled)
        startMonitoring();
    else
        stopMonitoring();
}

void VoicePushToTalkHotkey::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    QPointer<VoicePushToTalkHotkey> self(this);
    const bool global = m_backend && m_backend->watchHeldKey(keysymRightAlt, [self](bool down) {
        // Deferred, so the backend's read loop never runs an action.
        QMetaObject::invokeMethod(
            self.data(),
            [self, down] {
                if (self)
                    self->updateKeyState(down);
            },
            Qt::QueuedConnection);
    });
    if (!global && !m_loggedUnavailable) {
        m_loggedUnavailable = true;
        m_logger.info(QStringLiteral("ptt hold key: no system-wide key watch on this display"));
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void VoicePushToTalkHotkey::stopMonitoring()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    if (m_backend)
        m_backend->unwatchHeldKey();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // A hold in progress is not ended here; its capture ends by the usual rules.
    m_keyDown = false;
    m_active = false;
}

bool VoicePushToTalkHotkey::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Right Alt is looked at; every other key passes unread.
        if (key->nativeVirtualKey() == keysymRightAlt && !key->isAutoRepeat())
            updateKeyState(type == QEvent::KeyPress);
    }
    return QObject::eventFilter(watched, event);
}

void VoicePushToTalkHotkey::updateKeyState(bool down)
{
    m_keyDown = down;
    if (down) {
        if (m_active)
            return;
        m_active = true;
        m_logger.info(QStringLiteral("ptt hotkey down"));
        runDetached(run(m_actions.begin), QStringLiteral("Push-to-talk: begin"));
    } else {
        if (!m_active)
            return;
        m_active = false;
        m_logger.info(QStringLiteral("ptt hotkey up"));
        runDetached(run(m_actions.end), QStringLiteral("Push-to-talk: end"));
    }
}

VoicePushToTalkShortcut::Actions VoicePushToTalkShortcut::defaultActions()
{
    Actions actions;
    actions.isActive = [] {
        VoicePushToTalk *ptt = VoicePushToTalk::current();
        return ptt && (ptt->sessionActive() || ptt->isStarting());
    };
    actions.begin = []() -> QCoro::Task<void> {
        if (VoicePushToTalk *ptt = VoicePushToTalk::current())
            co_await ptt->begin(VoicePushToTalk::CaptureMode::toggleShortcut);
    };
    actions.end = []() -> QCoro::Task<void> {
        if (VoicePushToTalk *ptt = VoicePushToTalk::current())
            ptt->end();
        co_return;
    };
    return actions;
}

VoicePushToTalkShortcut::VoicePushToTalkShortcut(HotkeyBackend *backend, Actions actions, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_actions(std::move(actions))
    , m_logger(Logger::make(QStringLiteral("voicewake.ptt")))
{
}

VoicePushToTalkShortcut::~VoicePushToTalkShortcut()
{
    unregisterKeys();
}

void VoicePushToTalkShortcut::setEnabled(bool enabled)
{
    if (ProcessInfoSupport::isRunningTests() && !m_ignoreTestRun)
        return;
    if (enabled)
        registerKeys();
    else
        unregisterKeys();
}

void VoicePushToTalkShortcut::registerKeys()
{
    if (m_registered)
        return;
    m_registered = true;
    QPointer<VoicePushToTalkShortcut> self(this);
    const auto pressed = [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->handlePress();
            },
            Qt::QueuedConnection);
    };
    m_grabbed.clear();
    if (m_backend) {
        if (m_backend->grabChord(controlJ, { HotkeyChord::Modifier::control, keysymJ }, pressed))
            m_grabbed.append(controlJ);
        if (m_backend->grabChord(superJ, { HotkeyChord::Modifier::super, keysymJ }, pressed))
            m_grabbed.append(superJ);
    }
    m_refusedByServer = m_backend && m_backend->grabsFromServer() && m_grabbed.size() < 2;
    if (m_refusedByServer) {
        m_logger.warning(QStringLiteral("ptt shortcut: another program holds ")
            + (m_grabbed.contains(controlJ)      ? QStringLiteral("Super+J")
                    : m_grabbed.contains(superJ) ? QStringLiteral("Ctrl+J")
                                                 : QStringLiteral("Ctrl+J and Super+J")));
    } else if (m_grabbed.isEmpty() && !m_loggedUnavailable) {
        m_loggedUnavailable = true;
        m_logger.info(QStringLiteral("ptt shortcut: no system-wide hot keys on this display"));
    }
    Q_EMIT grabsChanged();
}

void VoicePushToTalkShortcut::unregisterKeys()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (m_backend) {
        m_backend->ungrabChord(controlJ);
        m_backend->ungrabChord(superJ);
    }
    m_handlingPress = false;
    m_beginning = false;
    m_grabbed.clear();
    m_refusedByServer = false;
    Q_EMIT grabsChanged();
}

void VoicePushToTalkShortcut::handlePress()
{
    if (m_handlingPress) {
        // A second press while the capture is still starting ends that capture; any other
        // press during the handling of one is dropped.
        if (m_beginning && !m_endDuringBegin) {
            m_endDuringBegin = true;
            m_logger.info(QStringLiteral("ptt shortcut stop while starting"));
            runDetached(run(m_actions.end), QStringLiteral("Push-to-talk: end"));
        }
        return;
    }
    m_handlingPress = true;
    runDetached(runPress(), QStringLiteral("Push-to-talk: handle a key press"));
}

QCoro::Task<void> VoicePushToTalkShortcut::runPress()
{
    QPointer<VoicePushToTalkShortcut> self(this);
    const bool active = m_actions.isActive && m_actions.isActive();
    if (active) {
        m_logger.info(QStringLiteral("ptt shortcut stop"));
        QCoro::Task<void> task = run(m_actions.end);
        co_await std::move(task);
    } else {
        m_logger.info(QStringLiteral("ptt shortcut start"));
        m_beginning = true;
        m_endDuringBegin = false;
        QCoro::Task<void> task = run(m_actions.begin);
        co_await std::move(task);
    }
    if (self) {
        self->m_beginning = false;
        self->m_handlingPress = false;
    }
}

} // namespace vantrel

namespace vantrel {

VoicePushToTalkKeys::VoicePushToTalkKeys(std::unique_ptr<HotkeyBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_hotkey(std::make_unique<VoicePushToTalkHotkey>(m_backend.get(), VoicePushToTalkHotkey::defaultActions()))
    , m_shortcut(std::make_unique<VoicePushToTalkShortcut>(m_backend.get(), VoicePushToTalkShortcut::defaultActions()))
{
}

DesktopShortcutRoutes VoicePushToTalkKeys::desktopRoutes()
{
    DesktopShortcutRoutes routes;
    routes.chords.insert(VoicePushToTalkShortcut::controlJ, DesktopShortcuts::pushToTalk);
    routes.chords.insert(VoicePushToTalkShortcut::superJ, DesktopShortcuts::pushToTalk);
    routes.heldKeys.insert(VoicePushToTalkHotkey::keysymRightAlt, DesktopShortcuts::pushToTalkHold);
    return routes;
}

VoicePushToTalkKeys::~VoicePushToTalkKeys()
{
    // The triggers let go of their grabs before the backend goes.
    m_shortcut.reset();
    m_hotkey.reset();
}

} // namespace vantrel
