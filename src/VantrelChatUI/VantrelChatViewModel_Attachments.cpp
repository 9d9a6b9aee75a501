// Attachments: the list and the reading are ChatAttachments'; these keep the view model's names.
#include "VantrelChatViewModel.h"
#include "VantrelKit/Async/Detached.h"

namespace vantrel::chat {

void VantrelChatViewModel::addAttachments(const QList<QUrl> &urls)
{
    runDetached(loadAttachments(urls), QStringLiteral("Chat: load attachments"));
}

void VantrelChatViewModel::addImageAttachment(const QByteArray &data, const QString &fileName, const QString &mimeType)
{
    runDetached(addImageAttachment(std::nullopt, data, fileName, mimeType), QStringLiteral("Chat: add a pasted image"));
}

QCoro::Task<void> VantrelChatViewModel::loadAttachments(QList<QUrl> urls)
{
    return m_attachments->loadAttachments(std::move(urls));
}

QCoro::Task<void> VantrelChatViewModel::addImageAttachment(
    std::optional<QUrl> url, QByteArray data, QString fileName, QString mimeType)
{
    return m_attachments->addImageAttachment(std::move(url), std::move(data), std::move(fileName), std::move(mimeType));
}

void VantrelChatViewModel::setAttachments(QList<VantrelPendingAttachment> attachments)
{
    m_attachments->setAttachments(std::move(attachments));
}

void VantrelChatViewModel::removeAttachment(const QUuid &id)
{
    m_attachments->removeAttachment(id);
}

} // namespace vantrel::chat
