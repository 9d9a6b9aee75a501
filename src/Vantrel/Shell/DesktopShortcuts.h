#pragma once
// The app's global shortcuts on a desktop that binds keys itself (Wayland): which service
// carries them, which of them are wanted now, and what a press or release of each does.
//
// The app's shortcuts (catalog()): the chat panel, the main window and push-to-talk, once as a
// key to hold and once as a key to press to start and again to stop. The hot key and the
// push-to-talk triggers want and release them through their hot key backend (the desktop
// backend below); the wanted set is bound as a whole, after the changes of one turn of the
// event loop have been gathered, and bound again whenever it changes, so that no key is taken
// from other programs while its feature is off. One binding runs at a time.
//
// Where the desktop has no shortcut service (GNOME before 48, Sway, ...), the user binds a
// command in the desktop's keyboard settings instead: fallbackCommand() gives it, and the running
// app takes it over its single-instance socket. Such a command gives presses only: push-to-talk
// by command starts on one press and stops on the next.
//
// Main thread. The composition root makes one on a Wayland session and installs it as the shared
// instance (current()); there is none elsewhere.

#include "Vantrel/Platform/DesktopShortcutService.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace vantrel {

class DesktopShortcuts : public QObject
{
    Q_OBJECT
public:
    enum class Service { searching, portal, kde, none };

    static inline const QString toggleChat = QStringLiteral("toggle-chat");
    static inline const QString openMainWindow = QStringLiteral("open-main-window");
    static inline const QString pushToTalkHold = QStringLiteral("push-to-talk-hold");
    static inline const QString pushToTalk = QStringLiteral("push-to-talk");
    // The app's shortcuts, in the order the desktop lists them.
    static const QList<DesktopShortcut> &catalog();

    // The switches that do a shortcut's action in the running app.
    static inline const QString toggleChatSwitch = QStringLiteral("--toggle-chat");
    static inline const QString pushToTalkSwitch = QStringLiteral("--push-to-talk");

    struct Dependencies
    {
        // Finds the desktop's shortcut service; nothing when there is none.
        std::function<QCoro::Task<std::unique_ptr<DesktopShortcutService>>()> findService;
        // The program the fallback commands start (this executable).
        QString program;
    };
    static Dependencies live();

    explicit DesktopShortcuts(Dependencies dependencies, QObject *parent = nullptr);
    ~DesktopShortcuts() override;

    // The installed instance; none outside a Wayland session.
    static DesktopShortcuts *current();

    // Which service carries the shortcuts; `searching` until the session bus has answered.
    Service service() const { return m_service; }
    bool hasService() const { return m_service == Service::portal || m_service == Service::kde; }

    // Asks for a shortcut of the catalog: `changed` runs with true when its key goes down and
    // false when it comes up. Asking again replaces the handler. Unknown ids are ignored.
    void want(const QString &id, std::function<void(bool down)> changed);
    void release(const QString &id);
    // Whether the desktop has bound it (after its dialog, where it shows one).
    bool isBound(const QString &id) const { return m_bound.contains(id); }
    // Whether the desktop refused the last binding (the user cancelled its dialog).
    bool bindingRefused() const { return m_refused; }
    // The key the desktop gave a bound shortcut, as the desktop writes it; empty when unknown.
    QString trigger(const QString &id) const { return m_bound.value(id); }

    // The command that does a shortcut's action in the running app, to bind in the desktop's
    // keyboard settings: "<program> --toggle-chat"; the program alone shows the main window.
    // Empty for the held push-to-talk key, which no command can stand for.
    QString fallbackCommand(const QString &id) const;
    // The same for `program` (where the app grabs its keys itself and one was refused).
    static QString commandFor(const QString &program, const QString &id);

Q_SIGNALS:
    // The service, the bound shortcuts or their keys changed.
    void changed();

private:
    QCoro::Task<void> findService();
    void scheduleSync();
    QCoro::Task<void> sync();
    void dispatch(const QString &id, bool down);

    Dependencies m_deps;
    std::unique_ptr<DesktopShortcutService> m_serviceObject;
    Service m_service = Service::searching;
    QHash<QString, std::function<void(bool)>> m_handlers;
    QHash<QString, QString> m_bound; // id -> trigger description
    QStringList m_boundIds; // what the last binding asked for, in catalog order
    bool m_refused = false;
    bool m_syncQueued = false;
    bool m_syncing = false;
};

} // namespace vantrel
