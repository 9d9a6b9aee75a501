#pragma once
// Global shortcuts through KDE's global shortcut daemon (kglobalaccel) over D-Bus, for KDE
// sessions whose portal lacks the GlobalShortcuts interface.
//
// Each shortcut is an action of the component "ai.vantrel.Vantrel": registered (doRegister),
// given its default key and made active (setShortcut with SetPresent; a key the user chose
// in the desktop's settings is kept: the daemon loads it rather than the one offered). An
// action no longer bound is made inactive, which keeps the user's key for the next start.
// The component's globalShortcutPressed and globalShortcutReleased signals of this component
// become activated() and deactivated().

#include "DesktopShortcutService.h"

namespace vantrel {

class KGlobalAccelShortcutService final : public DesktopShortcutService
{
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.kde.kglobalaccel");
    static inline const QString component = QStringLiteral("ai.vantrel.Vantrel");

    explicit KGlobalAccelShortcutService(QDBusConnection connection, int callTimeoutMs = 5000);
    ~KGlobalAccelShortcutService() override;

    // Whether the daemon is on the bus or can be started by it.
    static QCoro::Task<bool> isOffered(QDBusConnection connection, int timeoutMs);

    Kind kind() const override { return Kind::kde; }
    QCoro::Task<std::optional<QHash<QString, QString>>> bind(QList<DesktopShortcut> shortcuts) override;

private Q_SLOTS:
    void onPressed(const QString &componentUnique, const QString &actionUnique, qlonglong timestamp);
    void onReleased(const QString &componentUnique, const QString &actionUnique, qlonglong timestamp);

private:
    QStringList actionId(const DesktopShortcut &shortcut) const;
    void listenTo(const QString &componentPath);

    QDBusConnection m_connection;
    int m_callTimeoutMs;
    QString m_componentPath;
    QHash<QString, DesktopShortcut> m_active;
};

} // namespace vantrel
