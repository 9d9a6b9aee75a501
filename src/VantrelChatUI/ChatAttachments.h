#pragma once
// The files attached to a chat surface's next message. Files are read off the main thread,
// one after the other, and refused by their size before they are read; an image gets a
// preview. A file that cannot be read or is too large is reported through `setErrorText` and
// the others are still added. The list always notifies when it is assigned (its elements have
// no equality).
//
// Main thread only; owned by the view model, which shows the list as its own. The
// asynchronous operations never throw.

#include "ChatMessageRecords.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel::chat {

class ChatAttachments : public QObject
{
    Q_OBJECT
public:
    ChatAttachments(qint64 maxAttachmentBytes, std::function<void(const std::optional<QString> &)> setErrorText,
        QObject *parent = nullptr);

    const QList<VantrelPendingAttachment> &attachments() const { return m_attachments; }
    void setAttachments(QList<VantrelPendingAttachment> attachments);
    void removeAttachment(const QUuid &id);

    QCoro::Task<void> loadAttachments(QList<QUrl> urls);
    QCoro::Task<void> addImageAttachment(std::optional<QUrl> url, QByteArray data, QString fileName, QString mimeType);

Q_SIGNALS:
    void attachmentsChanged();

private:
    const qint64 m_maxAttachmentBytes;
    std::function<void(const std::optional<QString> &)> m_setErrorText;
    QList<VantrelPendingAttachment> m_attachments;
};

} // namespace vantrel::chat
