#pragma once
// "Export All Conversations": the sessions the gateway keeps, each with its history, as one
// pretty-printed JSON array with the keys of every object sorted, written atomically and
// readable by the owner only (conversations are private). A session whose history could not
// be read keeps its entry without "messages", and the status says how many lost theirs; when
// every history failed the export is reported as failed and nothing is written.

#include "VantrelChatUI/ChatSessionRecords.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel::DataExport {

inline const QString suggestedFileName = QStringLiteral("vantrel-data-export.json");

struct SessionExport
{
    chat::VantrelChatSessionEntry entry;
    // The history's messages; none when the history carried no list or was not read.
    std::optional<QList<protocol::AnyCodable>> messages;
    // The history request failed (its description).
    std::optional<QString> historyError;
};

// The file's contents; none when a value cannot be written as JSON.
std::optional<QByteArray> assemble(const QList<SessionExport> &sessions);

// What the export reports once it has its histories, before it asks where to save: a failure
// text when nothing should be written, else none.
std::optional<QString> failureBeforeSaving(const QList<SessionExport> &sessions);
// The status after a successful write.
QString successStatus(const QList<SessionExport> &sessions);
inline const QString exportedSuccessfully = QStringLiteral("Exported successfully");

// Writes atomically with mode 0600; the error's description on failure.
std::optional<QString> writeFile(const QString &path, const QByteArray &data);

} // namespace vantrel::DataExport
