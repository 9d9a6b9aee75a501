#pragma once
// The one cleaner of message text: strips what the gateway wraps around inbound messages
// (envelope headers, message-id hints, untrusted metadata blocks, system event lines, tool
// response echoes, time stamp prefixes) and takes inline data-URL images out of the text.
// Pure and thread-safe; never fails.

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantrel::chat {

namespace ChatMarkdownPreprocessor {

struct InlineImage
{
    QUuid id;
    QString label; // the alternative text as written, not trimmed
    std::optional<QImage> image; // absent when the payload is not a readable image
};

struct Result
{
    QString cleaned;
    QList<InlineImage> images; // in text order
};

// Hostile messages must not make the chat decode unbounded data: per message at most this
// many data-URL images are decoded, each at most this many bytes and pixels. Images beyond
// the count are shown as their label; oversized ones as an entry without a picture.
inline constexpr int maxInlineImagesPerMessage = 8;
inline constexpr qsizetype maxInlineImageBytes = 5 * 1000 * 1000;
inline constexpr qint64 maxInlineImagePixels = 40LL * 1000 * 1000;

Result preprocess(const QString &markdown);

} // namespace ChatMarkdownPreprocessor

} // namespace vantrel::chat
