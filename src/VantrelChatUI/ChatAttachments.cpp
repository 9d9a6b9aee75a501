// Attachments: files read off the main thread, size-checked before reading.
#include "ChatAttachments.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace vantrel::chat {

namespace {

struct ReadResult
{
    QByteArray data;
    std::optional<QString> error;
    bool tooLarge = false;
};

// Refuses a file over the limit by its size, before reading it; the read itself is capped
// too, in case the file grows meanwhile.
ReadResult readCapped(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return {
            {},
            QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened because there is no such file.").arg(name)
        };
    if (!info.isFile())
        return { {}, QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened.").arg(name) };
    if (info.size() > limit)
        return { {}, std::nullopt, true };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {},
            QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened: %2").arg(name, file.errorString()) };
    QByteArray data = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return { {},
            QStringLiteral("The file \u201C%1\u201D couldn\u2019t be read: %2").arg(name, file.errorString()) };
    if (data.size() > limit)
        return { {}, std::nullopt, true };
    return { std::move(data), std::nullopt };
}

QString mimeTypeForExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return QStringLiteral("application/octet-stream");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

bool isImageType(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    if (type.name().startsWith(QStringLiteral("image/")))
        return true;
    for (const QString &parent : type.allAncestors()) {
        if (parent.startsWith(QStringLiteral("image/")))
            return true;
    }
    return false;
}

} // namespace

ChatAttachments::ChatAttachments(
    qint64 maxAttachmentBytes, std::function<void(const std::optional<QString> &)> setErrorText, QObject *parent)
    : QObject(parent)
    , m_maxAttachmentBytes(maxAttachmentBytes)
    , m_setErrorText(std::move(setErrorText))
{
}

void ChatAttachments::setAttachments(QList<VantrelPendingAttachment> attachments)
{
    m_attachments = std::move(attachments);
    Q_EMIT attachmentsChanged();
}

void ChatAttachments::removeAttachment(const QUuid &id)
{
    QList<VantrelPendingAttachment> kept = m_attachments;
    kept.removeIf([&](const VantrelPendingAttachment &a) { return a.id == id; });
    if (kept.size() != m_attachments.size())
        setAttachments(std::move(kept));
}

QCoro::Task<void> ChatAttachments::loadAttachments(QList<QUrl> urls)
{
    QPointer<ChatAttachments> self(this);
    const qint64 limit = m_maxAttachmentBytes;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        const QString fileName = url.fileName();
        ReadResult result;
        if (!url.isLocalFile())
            result.error = QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened.").arg(fileName);
        else
            result = co_await QtConcurrent::run(readCapped, path, limit);
        if (!self)
            co_return;
        if (result.tooLarge) {
            m_setErrorText(QStringLiteral("Attachment %1 exceeds 10 MB limit").arg(fileName));
            continue;
        }
        if (result.error) {
            m_setErrorText(result.error);
            continue;
        }
        co_await addImageAttachment(url, std::move(result.data), fileName, mimeTypeForExtension(fileName));
        if (!self)
            co_return;
    }
}

QCoro::Task<void> ChatAttachments::addImageAttachment(
    std::optional<QUrl> url, QByteArray data, QString fileName, QString mimeType)
{
    if (data.size() > m_maxAttachmentBytes) {
        m_setErrorText(QStringLiteral("Attachment %1 exceeds 10 MB limit").arg(fileName));
        co_return;
    }
    const QMimeDatabase database;
    const QMimeType type = url ? database.mimeTypeForFile(url->fileName(), QMimeDatabase::MatchExtension)
                               : database.mimeTypeForName(mimeType);
    VantrelPendingAttachment attachment;
    attachment.url = url;
    attachment.fileName = fileName;
    attachment.mimeType = mimeType;
    attachment.type = QStringLiteral("file");
    if (isImageType(type)) {
        QImage preview;
        if (preview.loadFromData(data))
            attachment.preview = std::move(preview);
    }
    attachment.data = std::move(data);
    QList<VantrelPendingAttachment> attachments = m_attachments;
    attachments.append(std::move(attachment));
    setAttachments(std::move(attachments));
}

} // namespace vantrel::chat
