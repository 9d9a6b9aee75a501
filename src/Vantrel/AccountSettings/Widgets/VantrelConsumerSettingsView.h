#pragma once
// The account settings pane of the main window's settings tab: the page title, the signed-in
// account with Sign Out, the account's integrations, the start-at-login preference, the
// desktop permissions, support links and the about block. It keeps no state: it shows the
// account manager's e-mail and integration flags and redraws when they change.

#include "VantrelIPC/Capability.h"

#include "Vantrel/AccountSettings/Widgets/AccountSettingsRows.h"

#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AppState;
class ConsumerPermissionRow;
class PermissionBackend;
class UserDefaults;
class VantrelAuthManager;

class VantrelConsumerSettingsView : public QScrollArea
{
    Q_OBJECT
public:
    static inline const QString launchAtLoginKey = QStringLiteral("vantrel.prefs.launchAtLogin");
    static inline const QString appleScriptGrantedKey = QStringLiteral("vantrel.permissions.appleScriptGranted");

    struct Dependencies
    {
        VantrelAuthManager *auth = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        // The app's own start-at-login setting (the XDG autostart entry); none: only the key.
        AppState *state = nullptr;
        AccountUrlOpener openUrl;
        std::function<std::shared_ptr<PermissionBackend>(Capability)> backend;
        std::function<void(Capability)> openSettings;
        // Sign Out; none: the manager's signOut().
        std::function<void()> signOut;
        QString versionString;
        bool followApplicationState = true;
    };

    explicit VantrelConsumerSettingsView(Dependencies dependencies, QWidget *parent = nullptr);

    // "<short version> (<build>)", the short version alone, or "dev" in its place.
    static QString versionString(const std::optional<QString> &shortVersion, const std::optional<QString> &build);
    // From the running application's version and build number.
    static QString versionString();
    static QString initials(const std::optional<QString> &email);

    QLabel *emailLabel() const { return m_email; }
    QLabel *avatarLabel() const { return m_avatar; }
    QList<IntegrationRow *> integrationRows() const { return m_integrations; }
    QList<ConsumerPermissionRow *> permissionRows() const { return m_permissions; }
    PreferenceToggle *launchAtLoginToggle() const { return m_launchAtLogin; }
    SettingsButton *signOutButton() const { return m_signOut; }

private:
    void refresh();

    Dependencies m_deps;
    QLabel *m_avatar = nullptr;
    QLabel *m_email = nullptr;
    SettingsButton *m_signOut = nullptr;
    PreferenceToggle *m_launchAtLogin = nullptr;
    QList<IntegrationRow *> m_integrations;
    QList<ConsumerPermissionRow *> m_permissions;
};

} // namespace vantrel
