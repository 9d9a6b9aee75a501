#include "ChatSessionRecords.h"

namespace vantrel::chat {

QString VantrelChatModelChoice::selectionID() const
{
    const QString trimmedProvider = provider.trimmed();
    if (trimmedProvider.isEmpty())
        return modelID;
    if (modelID.startsWith(trimmedProvider + QLatin1Char('/')))
        return modelID;
    return trimmedProvider + QLatin1Char('/') + modelID;
}

QString VantrelChatModelChoice::displayLabel() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? selectionID() : trimmed;
}

} // namespace vantrel::chat
