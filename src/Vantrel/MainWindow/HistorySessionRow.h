#pragma once
// What one row of the history list says besides its title: the preview line under the title.
// A subject that differs from the display name, else the model's friendly name, else where the
// conversation comes from ("From vantrel.ai" for a synced one, "Local conversation").

#include "VantrelChatUI/ChatSessionRecords.h"

#include <QString>

namespace vantrel::HistorySessionRow {

inline const QString accountServiceDomain = QStringLiteral("vantrel.ai");

QString previewText(const chat::VantrelChatSessionEntry &entry, bool isCloud);

} // namespace vantrel::HistorySessionRow
