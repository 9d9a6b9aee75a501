#include "Vantrel/MainWindow/HistorySessionRow.h"

#include "Vantrel/Config/VantrelModelNames.h"

namespace vantrel::HistorySessionRow {

QString previewText(const chat::VantrelChatSessionEntry &entry, bool isCloud)
{
    if (entry.subject && !entry.subject->isEmpty() && *entry.subject != entry.displayName.value_or(QString()))
        return *entry.subject;
    if (entry.model)
        return VantrelModelNames::friendly(*entry.model);
    return isCloud ? QStringLiteral("From ") + accountServiceDomain : QStringLiteral("Local conversation");
}

} // namespace vantrel::HistorySessionRow
