#pragma once
// The command-line tool page's state and actions: where the `vantrel` tool is installed, its
// installation through the installer (whose status lines the page shows), the package-manager
// command pinned to the app's version, and copying a text to the clipboard with a short-lived
// "copied" mark. Main thread; the outside world comes in through Dependencies.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class OnboardingCommandLineTool : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The first executable "vantrel" of the preferred search folders, if any.
        std::function<std::optional<QString>()> installedLocation;
        // Runs the installer; calls the handler with each status text (never throws).
        std::function<QCoro::Task<void>(std::function<void(QString)>)> install;
        // The app's version, as the gateway expects it.
        std::function<std::optional<QString>()> appVersion;
        // Puts a text on the clipboard.
        std::function<void(const QString &)> copyText;
        std::chrono::milliseconds copiedDuration { 1200 };
        // The installer, the preferred search folders and the desktop clipboard.
        static Dependencies live();
    };

    explicit OnboardingCommandLineTool(Dependencies dependencies, QObject *parent = nullptr);

    bool isInstalling() const { return m_installing; }
    bool isInstalled() const { return m_installLocation.has_value(); }
    const std::optional<QString> &installLocation() const { return m_installLocation; }
    // The installer's latest status line; kept after the installation ends.
    const std::optional<QString> &status() const { return m_status; }
    bool copied() const { return m_copied; }

    // "npm install -g vantrel@" and the app's version, or "latest" without one.
    QString devLinkCommand() const;
    static QString devLinkCommand(const std::optional<QString> &version);

    // Looks the tool up on disk.
    void refreshStatus();
    // Installs the tool, then looks it up again whatever the outcome. A call while an
    // installation runs returns at once.
    QCoro::Task<void> install();
    // Copies the text and marks it copied; each copy clears the mark after copiedDuration.
    void copyToPasteboard(const QString &text);

Q_SIGNALS:
    void changed();

private:
    Dependencies m_deps;
    bool m_installing = false;
    std::optional<QString> m_installLocation;
    std::optional<QString> m_status;
    bool m_copied = false;
};

} // namespace vantrel
