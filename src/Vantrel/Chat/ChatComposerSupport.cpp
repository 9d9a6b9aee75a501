#include "Vantrel/Chat/ChatComposerSupport.h"

#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Text/GraphemeText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace vantrel::ChatComposerSupport {

SendButtonState sendButtonState(int pendingRunCount, bool isSending, bool isAborting, bool canSend)
{
    if (pendingRunCount > 0)
        return { SendButtonKind::stop, isAborting, !isAborting };
    return { SendButtonKind::send, isSending, canSend };
}

const QStringList &thinkingLevels()
{
    static const QStringList levels { QStringLiteral("off"), QStringLiteral("low"), QStringLiteral("medium"),
        QStringLiteral("high") };
    return levels;
}

QString thinkingLevelTitle(const QString &level)
{
    return level.isEmpty() ? level : level.left(1).toUpper() + level.mid(1);
}

QString activeModelPillLabel(const QList<chat::VantrelChatModelChoice> &choices, const QString &selectionID)
{
    for (const auto &choice : choices) {
        if (choice.selectionID() == selectionID)
            return choice.displayLabel();
    }
    if (!choices.isEmpty())
        return choices.first().displayLabel();
    return fallbackModelLabel;
}

QString activeModelLabel(const QList<chat::VantrelChatModelChoice> &choices, const QString &selectionID)
{
    for (const auto &choice : choices) {
        if (choice.selectionID() == selectionID)
            return choice.displayLabel();
    }
    return fallbackModelLabel;
}

bool canSend(const QString &input, int attachmentCount)
{
    return !input.trimmed().isEmpty() || attachmentCount > 0;
}

int characterCount(const QString &text)
{
    return int(GraphemeText::count(text));
}

std::optional<int> shownCharacterCount(const QString &input)
{
    // A grapheme needs at least one code unit: short texts need no count at all.
    if (input.size() <= 100)
        return std::nullopt;
    const int count = characterCount(input);
    return count > 100 ? std::optional<int>(count) : std::nullopt;
}

QString fileIcon(const QString &fileName)
{
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    if (ext == u"pdf")
        return QStringLiteral("doc.richtext");
    if (ext == u"doc" || ext == u"docx")
        return QStringLiteral("doc.text");
    if (ext == u"xls" || ext == u"xlsx" || ext == u"csv")
        return QStringLiteral("tablecells");
    if (ext == u"txt" || ext == u"md" || ext == u"rtf")
        return QStringLiteral("doc.plaintext");
    if (ext == u"png" || ext == u"jpg" || ext == u"jpeg" || ext == u"gif" || ext == u"heic" || ext == u"webp")
        return QStringLiteral("photo");
    if (ext == u"ppt" || ext == u"pptx" || ext == u"key")
        return QStringLiteral("rectangle.on.rectangle");
    return QStringLiteral("doc");
}

ReturnKeyAction returnKeyAction(int key, Qt::KeyboardModifiers modifiers, bool hasPreeditText)
{
    if (key != Qt::Key_Return || modifiers.testFlag(Qt::KeypadModifier))
        return ReturnKeyAction::ordinary;
    if (hasPreeditText)
        return ReturnKeyAction::ordinary;
    if (modifiers.testFlag(Qt::ShiftModifier))
        return ReturnKeyAction::insertNewline;
    return ReturnKeyAction::send;
}

std::optional<QString> TextSync::modelChanged(
    const QString &modelText, const QString &viewText, bool viewHasFocus) const
{
    if (modelText == viewText)
        return std::nullopt;
    if (!viewHasFocus || modelText.isEmpty())
        return modelText;
    // Focused: our own typing comes back as the value we wrote; anything else came from outside.
    if (m_lastWritten && modelText == *m_lastWritten)
        return std::nullopt;
    return modelText;
}

const QList<RawImageType> &preferredImageTypes()
{
    static const QList<RawImageType> types { { QStringLiteral("image/png"), QStringLiteral("png") },
        { QStringLiteral("image/tiff"), QStringLiteral("tiff") },
        { QStringLiteral("image/jpeg"), QStringLiteral("jpg") }, { QStringLiteral("image/gif"), QStringLiteral("gif") },
        { QStringLiteral("image/heic"), QStringLiteral("heic") },
        { QStringLiteral("image/heif"), QStringLiteral("heif") } };
    return types;
}

QString defaultFileName(int index, const QString &ext)
{
    return QStringLiteral("pasted-image-%1.%2").arg(index + 1).arg(ext);
}

namespace {

std::optional<QByteArray> pngOf(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace

QList<ImageAttachment> imageAttachments(const QMimeData &mime)
{
    // Qt's clipboard holds one item; it gives at most one image, in its most preferred format.
    for (const auto &type : preferredImageTypes()) {
        if (!mime.hasFormat(type.mimeType))
            continue;
        const QByteArray data = mime.data(type.mimeType);
        if (data.isEmpty())
            continue;
        return { { data, defaultFileName(0, type.fileExtension), type.mimeType } };
    }
    if (mime.hasImage()) {
        if (const auto png = pngOf(qvariant_cast<QImage>(mime.imageData())))
            return { { *png, defaultFileName(0, QStringLiteral("png")), QStringLiteral("image/png") } };
    }
    return {};
}

QList<ImageFileReference> imageFileReferences(const QMimeData &mime)
{
    QList<ImageFileReference> references;
    if (!mime.hasUrls())
        return references;
    const QMimeDatabase database;
    const QList<QUrl> urls = mime.urls();
    for (int i = 0; i < urls.size(); ++i) {
        const QUrl &url = urls[i];
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix();
        if (suffix.isEmpty())
            continue;
        const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (!type.isValid() || !type.name().startsWith(u"image/"))
            continue;
        const QString ext = type.preferredSuffix().isEmpty() ? QStringLiteral("png") : type.preferredSuffix();
        const QString name = url.fileName();
        references.append({ path, name.isEmpty() ? defaultFileName(i, ext) : name, type.name() });
    }
    return references;
}

namespace {

LoadedImages readImageFiles(const QList<ImageFileReference> &references, qint64 maxBytes)
{
    LoadedImages loaded;
    for (const auto &reference : references) {
        const QFileInfo info(reference.path);
        if (!info.isFile())
            continue;
        if (info.size() > maxBytes) {
            loaded.tooLarge.append(reference.fileName);
            continue;
        }
        QFile file(reference.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The size is checked again on what was read: the file may have grown meanwhile.
        const QByteArray data = PrivateFiles::readAtMost(file, maxBytes + 1);
        if (data.size() > maxBytes) {
            loaded.tooLarge.append(reference.fileName);
            continue;
        }
        if (data.isEmpty())
            continue;
        loaded.images.append({ data, reference.fileName, reference.mimeType });
    }
    return loaded;
}

} // namespace

QCoro::Task<LoadedImages> loadImageFiles(QList<ImageFileReference> references, qint64 maxBytes)
{
    LoadedImages loaded = co_await QtConcurrent::run(readImageFiles, references, maxBytes);
    co_return loaded;
}

bool canAcceptDrop(const QMimeData &mime)
{
    if (mime.hasImage())
        return true;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

DropContent dropContent(const QMimeData &mime)
{
    DropContent content;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            content.files.append(url);
    }
    if (!content.files.isEmpty())
        return content;
    if (mime.hasFormat(QStringLiteral("image/png"))) {
        const QByteArray data = mime.data(QStringLiteral("image/png"));
        if (!data.isEmpty())
            content.pngImage = data;
    } else if (mime.hasImage()) {
        content.pngImage = pngOf(qvariant_cast<QImage>(mime.imageData()));
    }
    return content;
}

ClipboardImage clipboardImageForCommand(const QMimeData &mime)
{
    if (mime.hasFormat(QStringLiteral("image/png")) && !mime.data(QStringLiteral("image/png")).isEmpty())
        return { mime.data(QStringLiteral("image/png")), {} };
    if (mime.hasFormat(QStringLiteral("image/tiff")) && !mime.data(QStringLiteral("image/tiff")).isEmpty()) {
        if (auto png = pngOf(QImage::fromData(mime.data(QStringLiteral("image/tiff")))))
            return { png, {} };
        return { std::nullopt, QStringLiteral("Could not read clipboard image") };
    }
    if (mime.hasImage()) {
        if (auto png = pngOf(qvariant_cast<QImage>(mime.imageData())))
            return { png, {} };
        return { std::nullopt, QStringLiteral("Could not read clipboard image") };
    }
    return { std::nullopt, QStringLiteral("No image found in clipboard") };
}

} // namespace vantrel::ChatComposerSupport
