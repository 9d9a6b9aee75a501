#pragma once
// The two triggers of push-to-talk.
//
// VoicePushToTalkHotkey: while Right Alt is held a capture runs in hold mode; releasing it
// ends the capture. Right Alt is watched system-wide through the hot key backend (XInput2 raw
// key events on X11) and inside the application through an event filter; both report only
// that key, and a repeated report of the same state changes nothing.
//
// VoicePushToTalkShortcut: Ctrl+J and Super+J, grabbed system-wide, act alike: the first press
// starts a capture in toggle mode, the next press ends it. A press while the previous one is
// still being handled is dropped. The grabs are named, so only their own presses reach it
// (the chat's Alt+Space never toggles push-to-talk).
//
// Both are switched only through setEnabled(), together: on when push-to-talk is enabled and
// voice wake is supported. During a test run setEnabled() does nothing, so no test installs a
// system-wide watcher unless it builds an instance with `ignoreTestRun`. On a Wayland session
// the desktop binds both keys (the held key and the toggle are two of the app's desktop
// shortcuts, see DesktopShortcuts); where it offers no global keys at all (offscreen, or a
// desktop without a shortcut service) nothing is grabbed, and that is logged once.
// Main thread only.

#include "VoicePushToTalk.h"

#include "Vantrel/Platform/HotkeyBackend.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel {

class VoicePushToTalkHotkey : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<QCoro::Task<void>()> begin;
        std::function<QCoro::Task<void>()> end;
    };
    // The actions of the shared push-to-talk capture.
    static Actions defaultActions();

    static constexpr quint32 keysymRightAlt = 0xffea;

    VoicePushToTalkHotkey(HotkeyBackend *backend, Actions actions, QObject *parent = nullptr);
    ~VoicePushToTalkHotkey() override;

    void setEnabled(bool enabled);
    void setIgnoreTestRun(bool ignore) { m_ignoreTestRun = ignore; }
    bool isMonitoring() const { return m_monitoring; }
    bool isActive() const { return m_active; }

    // One report of Right Alt going down or up, from either source.
    void updateKeyState(bool down);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startMonitoring();
    void stopMonitoring();

    HotkeyBackend *m_backend;
    Actions m_actions;
    Logger m_logger;
    bool m_monitoring = false;
    bool m_keyDown = false;
    bool m_active = false;
    bool m_ignoreTestRun = false;
    bool m_loggedUnavailable = false;
};

class VoicePushToTalkShortcut : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<bool()> isActive;
        std::function<QCoro::Task<void>()> begin;
        std::function<QCoro::Task<void>()> end;
    };
    static Actions defaultActions();

    static inline const QString controlJ = QStringLiteral("ptt.controlJ");
    static inline const QString superJ = QStringLiteral("ptt.superJ");
    static constexpr quint32 keysymJ = 0x006a;

    VoicePushToTalkShortcut(HotkeyBackend *backend, Actions actions, QObject *parent = nullptr);
    ~VoicePushToTalkShortcut() override;

    void setEnabled(bool enabled);
    void setIgnoreTestRun(bool ignore) { m_ignoreTestRun = ignore; }
    bool isRegistered() const { return m_registered; }
    bool isHandlingPress() const { return m_handlingPress; }
    // Which chords the app holds while registered; whether the X server refused one (another
    // program holds it), so the settings can say so and offer a command to bind instead.
    bool holdsChord(const QString &name) const { return m_grabbed.contains(name); }
    bool isRefusedByServer() const { return m_refusedByServer; }

    // One press of either chord.
    void handlePress();

Q_SIGNALS:
    // The chords held, or their refusal, changed.
    void grabsChanged();

private:
    void registerKeys();
    void unregisterKeys();
    QCoro::Task<void> runPress();

    HotkeyBackend *m_backend;
    Actions m_actions;
    Logger m_logger;
    bool m_registered = false;
    bool m_handlingPress = false;
    bool m_beginning = false; // the handled press is starting a capture
    bool m_endDuringBegin = false;
    bool m_ignoreTestRun = false;
    bool m_loggedUnavailable = false;
    QStringList m_grabbed;
    bool m_refusedByServer = false;
};

} // namespace vantrel

namespace vantrel {

struct DesktopShortcutRoutes;

// The app's push-to-talk keys: one hot key backend (its own X connection) for both triggers.
class VoicePushToTalkKeys : public QObject
{
    Q_OBJECT
public:
    explicit VoicePushToTalkKeys(std::unique_ptr<HotkeyBackend> backend, QObject *parent = nullptr);
    ~VoicePushToTalkKeys() override;

    // What the triggers' grabs stand for among the desktop's shortcuts: the held key is the
    // hold shortcut, Ctrl+J and Super+J are together the toggle.
    static DesktopShortcutRoutes desktopRoutes();

    VoicePushToTalkHotkey &hotkey() { return *m_hotkey; }
    VoicePushToTalkShortcut &shortcut() { return *m_shortcut; }

private:
    std::unique_ptr<HotkeyBackend> m_backend;
    std::unique_ptr<VoicePushToTalkHotkey> m_hotkey;
    std::unique_ptr<VoicePushToTalkShortcut> m_shortcut;
};

} // namespace vantrel
