#pragma once
// The desktop's own service for global shortcuts, where keys cannot be grabbed by the app
// (Wayland): the app names its actions, the desktop binds keys to them (offering the app's
// preferred ones, letting the user change them in its keyboard settings) and reports each
// press and release.
//
// Two services are known: the GlobalShortcuts portal of xdg-desktop-portal (KDE Plasma, GNOME
// 48 and later, Hyprland, ...) and KDE's global shortcut daemon over D-Bus (kglobalaccel).
// find() asks the session bus which one is there, the portal first. Main thread.

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

struct DesktopShortcut
{
    QString id; // stable across starts: the desktop keeps the user's keys under it
    QString description; // what the desktop shows the user
    // The key the app would like, in the freedesktop shortcut notation
    // ("ALT+space", "CTRL+j"); empty for none.
    QString preferredTrigger;
    // The same key as a Qt key code with its modifiers (KDE's daemon takes those); 0 for none.
    int qtKey = 0;

    bool operator==(const DesktopShortcut &) const = default;
};

class DesktopShortcutService : public QObject
{
    Q_OBJECT
public:
    enum class Kind { portal, kde };

    virtual Kind kind() const = 0;
    // Makes these the app's bound shortcuts, in place of those bound before (an empty list
    // lets go of all). Gives each bound shortcut's key as the desktop describes it (empty
    // when none is set yet), or nothing when the desktop refused or did not answer.
    virtual QCoro::Task<std::optional<QHash<QString, QString>>> bind(QList<DesktopShortcut> shortcuts) = 0;

    // The service the session bus offers; nothing when neither answers within the time limit.
    static QCoro::Task<std::unique_ptr<DesktopShortcutService>> find(QDBusConnection connection, int timeoutMs);

Q_SIGNALS:
    // A bound shortcut's key went down or up (the portal and KDE's daemon report both).
    void activated(const QString &id);
    void deactivated(const QString &id);
};

} // namespace vantrel
