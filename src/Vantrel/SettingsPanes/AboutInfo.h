#pragma once
// What the About pane shows, without its widgets: the version and build lines from the build's
// information map, the link rows, which addresses may be opened, and the one setting that
// drives the updater's automatic checks and downloads.
//
// The information map holds the build's facts under "CFBundleShortVersionString" (version),
// "CFBundleVersion" (build number), "VantrelBuildTimestamp" (UTC, "yyyy-MM-ddTHH:mm:ssZ") and
// "VantrelGitCommit"; missing or non-text entries count as absent. Main thread only.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vantrel {

class UpdaterProviding;
class UserDefaults;

namespace about {

// The facts of this build, set by CMake.
QVariantMap buildInfo();

// "0.1.0 (42)", "0.1.0", "dev (42)" or "dev".
QString versionString(const QVariantMap &info);
// The commit, or "unknown".
QString gitCommit(const QVariantMap &info);
// " (commit)", or empty for an empty or "unknown" commit.
QString buildSuffix(const QVariantMap &info);
// An internet date-time: date, "T", time with seconds, "Z" or a "+hh:mm" offset; no fraction.
std::optional<QDateTime> parseInternetDateTime(const QString &text);
// The build time in the locale's medium date and short time; the text unchanged when it does
// not parse; nothing without one.
std::optional<QString> buildTimestamp(const QVariantMap &info, const QLocale &locale = QLocale());

struct Link
{
    QString icon; // glyph name
    QString title;
    QString url;
};
// Website, Discord, Privacy Policy, Terms of Service, Delete Account, Support.
QList<Link> links();
// Only web pages and mail links are handed to the desktop.
bool isOpenable(const QUrl &url);

} // namespace about

// The "Check for updates automatically" setting, stored as "autoUpdateEnabled" (true when
// absent), and the updater it drives: pushed to the updater once when the pane is first shown,
// and again on every change. No updater: nothing is pushed.
class AboutUpdaterSettings
{
public:
    static constexpr char defaultsKey[] = "autoUpdateEnabled";

    AboutUpdaterSettings(UpdaterProviding *updater, std::shared_ptr<UserDefaults> defaults);

    UpdaterProviding *updater() const { return m_updater; }
    bool autoCheckEnabled() const;
    // The pane came on screen.
    void paneShown();
    bool didLoadUpdaterState() const { return m_didLoadUpdaterState; }
    void setAutoCheckEnabled(bool enabled);
    void checkForUpdates();

private:
    void push(bool enabled);

    UpdaterProviding *m_updater;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_didLoadUpdaterState = false;
};

} // namespace vantrel
