#pragma once
// The settings' "About" pane: the app's icon (a press opens the source repository), name,
// version, build time and description, links to the maker's pages, the automatic-update
// setting (or, with the disabled updater of this platform, "Updates unavailable in this
// build.") and the licence notice. Addresses go through the injected opener, and only web
// pages and mail links are opened. Main thread only.

#include "Vantrel/SettingsPanes/AboutInfo.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vantrel {

class AboutSettings : public QWidget
{
    Q_OBJECT
public:
    struct Dependencies
    {
        QVariantMap info = about::buildInfo();
        // The app's updater; none: no update section.
        UpdaterProviding *updater = nullptr;
        std::shared_ptr<UserDefaults> defaults; // the standard store when empty
        // Opens an address with the desktop's default handler; the system one when empty.
        std::function<void(const QUrl &)> openUrl;
        // The icon; the app's window icon, else the critter at rest, when null.
        QImage icon;
    };

    explicit AboutSettings(Dependencies dependencies, QWidget *parent = nullptr);
    ~AboutSettings() override;

    const AboutUpdaterSettings &updaterSettings() const { return m_updaterSettings; }
    // Opens `url` when it is a web page or a mail link; false when refused.
    bool openLink(const QString &url);

    // ---- for tests ----
    QString versionText() const;
    // Empty while there is no "Built" line.
    QString builtText() const;
    QStringList linkTitles() const;
    QCheckBox *autoCheckBox() const { return m_autoCheck; }
    QPushButton *checkButton() const { return m_checkNow; }
    QLabel *unavailableLabel() const { return m_unavailable; }
    QWidget *iconButton() const { return m_iconButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Dependencies m_deps;
    AboutUpdaterSettings m_updaterSettings;
    QWidget *m_iconButton = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_built = nullptr;
    QList<QWidget *> m_links;
    QCheckBox *m_autoCheck = nullptr;
    QPushButton *m_checkNow = nullptr;
    QLabel *m_unavailable = nullptr;
};

} // namespace vantrel
