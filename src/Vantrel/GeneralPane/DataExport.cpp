#include "Vantrel/GeneralPane/DataExport.h"

#include "VantrelProtocol/Json.h"

#include <QFileDevice>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Before any byte is written, so the conversations are never readable by others.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    if (file.write(data) != data.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace vantrel::DataExport
