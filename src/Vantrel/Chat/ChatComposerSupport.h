#pragma once
// The composer's decisions, without widgets: send or stop, the model pill's label, the panel's
// send rule and character count, file icons,
// what Return does, how the text view and the model's input stay in step, and what a paste or
// a drop holds.

#include "VantrelChatUI/ChatSessionRecords.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

namespace vantrel::ChatComposerSupport {

// ---- buttons and labels ----
enum class SendButtonKind { send, stop };
struct SendButtonState
{
    SendButtonKind kind = SendButtonKind::send;
    bool busy = false; // a spinner instead of the symbol
    bool enabled = false;
};
SendButtonState sendButtonState(int pendingRunCount, bool isSending, bool isAborting, bool canSend);

// The offered thinking levels, lower-case, in menu order; and a level with its first letter capitalised.
const QStringList &thinkingLevels();
QString thinkingLevelTitle(const QString &level);

// The chosen model's label, else the first choice's, else the fixed fallback.
QString activeModelPillLabel(const QList<chat::VantrelChatModelChoice> &choices, const QString &selectionID);
inline const QString fallbackModelLabel = QStringLiteral("Vantrel 6.0");
// The panel's label: the chosen model's, else the fallback (never the first choice).
QString activeModelLabel(const QList<chat::VantrelChatModelChoice> &choices, const QString &selectionID);

// The panel's send rule: text that is more than white space, or an attachment.
bool canSend(const QString &input, int attachmentCount);
// User-perceived characters (grapheme clusters).
int characterCount(const QString &text);
// The count the panel shows: only above 100 characters.
std::optional<int> shownCharacterCount(const QString &input);

// The symbol name of a file's icon, by its last extension.
QString fileIcon(const QString &fileName);

// ---- the text view ----
enum class ReturnKeyAction { ordinary, insertNewline, send };
// Return sends, Shift-Return breaks the line; the keypad's Enter and anything typed while an
// input method composes are ordinary input.
ReturnKeyAction returnKeyAction(int key, Qt::KeyboardModifiers modifiers, bool hasPreeditText);

// Keeps the text view and the model's input in step without echo: typing writes the model;
// a model value that differs both from the view and from what the view last wrote (text set
// from outside, such as a transcript) replaces the view text, also while the view has focus.
class TextSync
{
public:
    // The user changed the view's text: the value to write into the model.
    QString viewEdited(const QString &viewText)
    {
        m_lastWritten = viewText;
        return viewText;
    }
    // The model's input changed: the text the view should show instead, or nothing.
    std::optional<QString> modelChanged(const QString &modelText, const QString &viewText, bool viewHasFocus) const;

private:
    std::optional<QString> m_lastWritten;
};

// ---- paste and drop ----
struct ImageAttachment
{
    QByteArray data;
    QString fileName;
    QString mimeType;
    friend bool operator==(const ImageAttachment &, const ImageAttachment &) = default;
};

struct ImageFileReference
{
    QString path;
    QString fileName;
    QString mimeType;
    friend bool operator==(const ImageFileReference &, const ImageFileReference &) = default;
};

struct RawImageType
{
    QString mimeType;
    QString fileExtension;
};
// The six raw image formats in order of preference.
const QList<RawImageType> &preferredImageTypes();
QString defaultFileName(int index, const QString &ext);

// Raw image data (first preferred format found), else the clipboard's image as PNG.
QList<ImageAttachment> imageAttachments(const QMimeData &mime);
// Local image files named by the mime data's URLs (no file is opened).
QList<ImageFileReference> imageFileReferences(const QMimeData &mime);

struct LoadedImages
{
    QList<ImageAttachment> images;
    QStringList tooLarge; // file names over the limit, not read
};
// Reads the files off the main thread; files over `maxBytes` are not read, unreadable or
// empty ones are skipped.
QCoro::Task<LoadedImages> loadImageFiles(QList<ImageFileReference> references, qint64 maxBytes);

// What a drop on the chat view or composer gives: local files, else PNG image data.
struct DropContent
{
    QList<QUrl> files;
    std::optional<QByteArray> pngImage;
    bool accepted() const { return !files.isEmpty() || pngImage.has_value(); }
};
bool canAcceptDrop(const QMimeData &mime);
DropContent dropContent(const QMimeData &mime);

// The "Paste Image" command: PNG data unchanged, else TIFF (or any image) converted to PNG;
// the error text to show otherwise.
struct ClipboardImage
{
    std::optional<QByteArray> png;
    QString error;
};
ClipboardImage clipboardImageForCommand(const QMimeData &mime);

} // namespace vantrel::ChatComposerSupport
