#pragma once
// Finds the gateway's command-line tool and installs it with the tool maker's installer
// script. The script is never piped from the network into a shell: its address comes from
// the setting "vantrel.cliInstallerURL" (https only), it is downloaded by curl into a private
// temporary folder, curl's status is checked, the SHA-256 from "vantrel.cliInstallerSHA256"
// is verified when one is set, and bash runs the file from an argument vector. A failed
// download is a failed install. Never throws: the outcome is a status text.

#include "Vantrel/Gateway/ToolContext.h"
#include "VantrelProtocol/RecordCoding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel::CLIInstaller {

inline constexpr char installerURLKey[] = "vantrel.cliInstallerURL";
inline constexpr char installerSHA256Key[] = "vantrel.cliInstallerSHA256";
inline constexpr char defaultInstallerURL[] = "https://vantrel.ai/install-cli.sh";

// One line of the install script's JSON output.
struct InstallEvent
{
    QString event;
    std::optional<QString> version;
    std::optional<QString> message;
    VANTREL_RECORD(InstallEvent, VANTREL_FIELD("event", event), VANTREL_FIELD("version", version),
        VANTREL_FIELD("message", message))
};

struct Options
{
    bool allowFileURLs = false; // tests serve the script from a file: URL
    std::chrono::milliseconds downloadLimit { std::chrono::minutes(2) };
    std::chrono::milliseconds installLimit { std::chrono::seconds(900) };
};

std::optional<QString> installedLocation(const QStringList &searchPaths);
// "<home>/.vantrel"
QString installPrefix(const ToolContext &context);
QList<InstallEvent> parseInstallEvents(const QString &output);
// The script's arguments after its path.
QStringList installScriptArguments(const QString &version, const QString &prefix);

// Calls statusHandler with "Installing vantrel CLI…" and then with the final status.
QCoro::Task<void> install(ToolContext context, std::function<void(QString)> statusHandler, Options options = {});

} // namespace vantrel::CLIInstaller
