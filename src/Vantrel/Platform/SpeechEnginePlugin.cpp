#include "SpeechEnginePlugin.h"

#include "Vantrel/Support/AppPluginFolders.h"

#include "VantrelKit/Logging/Logger.h"

#include <optional>

namespace vantrel::SpeechEnginePlugin {

namespace {

using MakeWorkerEntry = PocketSphinxWorker *(*)(const PocketSphinxRecognizer::Model *model,
    PocketSphinxWorker::Reports *reports, const std::shared_ptr<LogBackend> *logs);

std::optional<QStringList> &chosenFolders()
{
    static std::optional<QStringList> folders;
    return folders;
}

// Hands the plugin's records to whatever backend this process has when they are written.
class ForwardingLogBackend final : public LogBackend
{
public:
    bool isEnabled(LogLevel level) const override { return VantrelLogging::backend()->isEnabled(level); }
    void write(const LogRecord &record) override { VantrelLogging::backend()->write(record); }
    LogLevel level() const override { return VantrelLogging::backend()->level(); }
    void setLevel(LogLevel level) override { VantrelLogging::backend()->setLevel(level); }
};

// Found in the first folder that has the plugin; a library already loaded is found at once.
MakeWorkerEntry entry(QString *failure)
{
    QStringList failures;
    const QList<QFunctionPointer> entries
        = AppPluginFolders::resolve(folders(), libraryName, { "vantrelMakePocketSphinxWorker" }, &failures);
    if (!entries.isEmpty())
        return reinterpret_cast<MakeWorkerEntry>(entries.first());
    *failure = QStringLiteral("the speech engine (%1) is not available: %2")
                   .arg(QLatin1String(libraryName), failures.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace

QStringList folders()
{
    return chosenFolders().value_or(AppPluginFolders::current());
}

void setFolders(QStringList folders)
{
    chosenFolders() = std::move(folders);
}

PocketSphinxWorker *makeWorker(
    const PocketSphinxRecognizer::Model &model, PocketSphinxWorker::Reports reports, QString *failure)
{
    QString reason;
    const MakeWorkerEntry make = entry(&reason);
    if (!make) {
        Logger::make(QStringLiteral("Speech")).error(reason);
        if (failure)
            *failure = reason;
        return nullptr;
    }
    static const std::shared_ptr<LogBackend> logs = std::make_shared<ForwardingLogBackend>();
    return make(&model, &reports, &logs);
}

} // namespace vantrel::SpeechEnginePlugin
