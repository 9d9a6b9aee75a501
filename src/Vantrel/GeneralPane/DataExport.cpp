#include "Vantrel/GeneralPane/DataExport.h"

#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelProtocol/Json.h"

namespace vantrel::DataExport {

using protocol::AnyCodable;

namespace {

qsizetype missingCount(const QList<SessionExport> &sessions)
{
    return std::count_if(
        sessions.begin(), sessions.end(), [](const SessionExport &s) { return s.historyError.has_value(); });
}

} // namespace

std::optional<QByteArray> assemble(const QList<SessionExport> &sessions)
{
    AnyCodable::Array array;
    array.reserve(std::size_t(sessions.size()));
    for (const SessionExport &session : sessions) {
        AnyCodable::Object object;
        object.emplace(QStringLiteral("sessionKey"), AnyCodable(session.entry.key));
        object.emplace(
            QStringLiteral("displayName"), AnyCodable(session.entry.displayName.value_or(session.entry.key)));
        if (session.entry.updatedAt)
            object.emplace(QStringLiteral("updatedAt"), AnyCodable(*session.entry.updatedAt));
        if (session.entry.model)
            object.emplace(QStringLiteral("model"), AnyCodable(*session.entry.model));
        if (session.messages) {
            AnyCodable::Array messages(session.messages->begin(), session.messages->end());
            object.emplace(QStringLiteral("messages"), AnyCodable(std::move(messages)));
        }
        array.push_back(AnyCodable(std::move(object)));
    }
    return protocol::Json::serialize(AnyCodable(std::move(array)), protocol::Json::Format::Pretty);
}

std::optional<QString> failureBeforeSaving(const QList<SessionExport> &sessions)
{
    if (sessions.isEmpty() || missingCount(sessions) < sessions.size())
        return std::nullopt;
    return QStringLiteral("Export failed: ") + sessions.last().historyError.value_or(QString());
}

QString successStatus(const QList<SessionExport> &sessions)
{
    const qsizetype missing = missingCount(sessions);
    if (missing == 0)
        return exportedSuccessfully;
    return QStringLiteral("Exported with %1 conversation(s) missing messages").arg(missing);
}

std::optional<QString> writeFile(const QString &path, const QByteArray &data)
{
    // The conversations are private: the one writer of private files gives the file its mode
    // before any byte and leaves no copy behind when a write is killed. A link the user chose
    // as the export file stays a link.
    return PrivateFiles::replaceFile(path, data, 0600, PrivateFiles::Links::follow);
}

} // namespace vantrel::DataExport
