#include "Vantrel/Chat/ChatVisibleMessages.h"

#include "VantrelChatUI/AssistantTextParser.h"
#include "VantrelChatUI/ChatMarkdownPreprocessor.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelKit/ToolDisplay/ToolDisplayRegistry.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>

namespace vantrel::ChatVisibleMessages {

namespace {

QString lowerType(const VantrelChatMessageContent &part, const QString &fallback)
{
    return part.type.value_or(fallback).toLower();
}

bool isToolCallType(const QString &type)
{
    return type == u"toolcall" || type == u"tool_call" || type == u"tooluse" || type == u"tool_use";
}

bool isToolResultType(const QString &type)
{
    return type == u"toolresult" || type == u"tool_result";
}

} // namespace

bool isUserRole(const QString &role)
{
    return role.toLower() == u"user";
}

bool isToolResultRole(const QString &role)
{
    return isToolResultType(role.toLower());
}

QString primaryText(const VantrelChatMessage &message)
{
    QStringList texts;
    for (const auto &part : message.content) {
        const QString type = lowerType(part, QStringLiteral("text"));
        if ((type == u"text" || type.isEmpty()) && part.text)
            texts.append(*part.text);
    }
    return texts.join(QLatin1Char('\n')).trimmed();
}

QList<VantrelChatMessageContent> toolCalls(const VantrelChatMessage &message)
{
    QList<VantrelChatMessageContent> calls;
    for (const auto &part : message.content) {
        if (isToolCallType(lowerType(part, QString())) || (part.name && part.arguments))
            calls.append(part);
    }
    return calls;
}

QList<VantrelChatMessageContent> inlineToolResults(const VantrelChatMessage &message)
{
    QList<VantrelChatMessageContent> results;
    for (const auto &part : message.content) {
        if (isToolResultType(lowerType(part, QString())))
            results.append(part);
    }
    return results;
}

QList<VantrelChatMessageContent> inlineAttachments(const VantrelChatMessage &message)
{
    QList<VantrelChatMessageContent> attachments;
    for (const auto &part : message.content) {
        const QString type = part.type.value_or(QStringLiteral("text"));
        if (type == u"file" || type == u"attachment")
            attachments.append(part);
    }
    return attachments;
}

QList<VantrelChatMessage> mergeToolResults(const QList<VantrelChatMessage> &messages)
{
    QList<VantrelChatMessage> result;
    result.reserve(messages.size());
    for (const auto &message : messages) {
        if (!isToolResultRole(message.role) || !message.toolCallId || result.isEmpty()) {
            result.append(message);
            continue;
        }
        VantrelChatMessage &last = result.last();
        QSet<QString> callIds;
        for (const auto &call : toolCalls(last)) {
            if (call.id)
                callIds.insert(*call.id);
        }
        if (last.toolCallId)
            callIds.insert(*last.toolCallId);
        if (!callIds.contains(*message.toolCallId)) {
            result.append(message);
            continue;
        }
        const QString text = primaryText(message);
        if (text.isEmpty())
            continue;
        VantrelChatMessageContent part;
        part.type = QStringLiteral("tool_result");
        part.text = text;
        part.id = message.toolCallId;
        part.name = message.toolName;
        last.content.append(part);
    }
    return result;
}

bool shouldDisplayMessage(const VantrelChatMessage &message, bool showsAssistantTrace)
{
    for (const auto &part : message.content) {
        if (part.type == std::optional<QString>(QStringLiteral("file"))
            || part.type == std::optional<QString>(QStringLiteral("attachment")))
            return true;
    }
    const QString text = primaryText(message);
    if (!text.isEmpty()) {
        if (isUserRole(message.role)) {
            // An inline image alone is content too.
            const auto cleaned = chat::ChatMarkdownPreprocessor::preprocess(text);
            return !cleaned.cleaned.isEmpty() || !cleaned.images.isEmpty();
        }
        if (!chat::AssistantTextParser::segments(text, showsAssistantTrace).isEmpty())
            return true;
    }
    if (!showsAssistantTrace)
        return false;
    if (isToolResultRole(message.role))
        return !text.isEmpty();
    return !toolCalls(message).isEmpty() || !inlineToolResults(message).isEmpty();
}

QList<VantrelChatMessage> visibleMessages(
    const QList<VantrelChatMessage> &messages, ChatViewStyle style, bool showsAssistantTrace)
{
    QList<VantrelChatMessage> source = messages;
    if (style == ChatViewStyle::onboarding && !source.isEmpty() && isUserRole(source.first().role))
        source.removeFirst();
    // Long histories: the merged messages move into the result instead of being copied.
    QList<VantrelChatMessage> merged = mergeToolResults(source);
    QList<VantrelChatMessage> visible;
    visible.reserve(merged.size());
    for (auto &message : merged) {
        if (shouldDisplayMessage(message, showsAssistantTrace))
            visible.append(std::move(message));
    }
    return visible;
}

bool streamingTextShows(const std::optional<QString> &text, bool showsAssistantTrace)
{
    return text && !chat::AssistantTextParser::segments(*text, showsAssistantTrace).isEmpty();
}

ChatListState ChatListState::of(const chat::VantrelChatViewModel &model)
{
    ChatListState state;
    state.messages = model.messages();
    state.streamingAssistantText = model.streamingAssistantText();
    state.pendingRunCount = model.pendingRunCount();
    state.pendingToolCallCount = int(model.pendingToolCalls().size());
    state.isLoading = model.isLoading();
    state.errorText = model.errorText();
    return state;
}

bool hasVisibleMessageListContent(const ChatListState &state, ChatViewStyle style, bool showsAssistantTrace)
{
    return !visibleMessages(state.messages, style, showsAssistantTrace).isEmpty()
        || streamingTextShows(state.streamingAssistantText, showsAssistantTrace) || state.pendingRunCount >= 1
        || state.pendingToolCallCount > 0;
}

bool showsEmptyState(const ChatListState &state, bool showsAssistantTrace)
{
    return state.messages.isEmpty() && !streamingTextShows(state.streamingAssistantText, showsAssistantTrace)
        && state.pendingRunCount == 0 && state.pendingToolCallCount == 0;
}

QString toolTitle(const std::optional<QString> &toolName)
{
    const QString name = toolName && !toolName->isEmpty() ? *toolName : QStringLiteral("tool");
    const auto summary = ToolDisplayRegistry::resolve(name, std::nullopt, std::nullopt);
    return summary.emoji + QLatin1Char(' ') + summary.title;
}

QString messageText(const VantrelChatMessage &message)
{
    QString text;
    for (const auto &part : message.content) {
        if (part.text)
            text += *part.text;
    }
    return text;
}

std::optional<QByteArray> attachmentImageBytes(const VantrelChatMessageContent &part)
{
    static const QSet<QString> imageMimeTypes { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/jpg"), QStringLiteral("image/gif"), QStringLiteral("image/heic"),
        QStringLiteral("image/webp"), QStringLiteral("image/tiff"), QStringLiteral("image/bmp") };
    if (!part.mimeType || !imageMimeTypes.contains(part.mimeType->toLower()))
        return std::nullopt;
    if (!part.content || !part.content->isString())
        return std::nullopt;
    const auto decoded
        = QByteArray::fromBase64Encoding(part.content->asString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    QImage probe;
    if (!probe.loadFromData(decoded.decoded))
        return std::nullopt;
    return decoded.decoded;
}

} // namespace vantrel::ChatVisibleMessages

namespace vantrel::ChatNotices {

std::optional<QString> activeErrorText(const std::optional<QString> &errorText)
{
    if (!errorText)
        return std::nullopt;
    const QString trimmed = errorText->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

Presentation errorPresentation(const QString &errorText)
{
    const QString lower = errorText.toLower();
    if (lower.contains(u"not connected") || lower.contains(u"socket"))
        return { QStringLiteral("Disconnected"), QStringLiteral("wifi.slash") };
    if (lower.contains(u"timed out"))
        return { QStringLiteral("Timed out"), QStringLiteral("clock.badge.exclamationmark") };
    return { QStringLiteral("Error"), QStringLiteral("exclamationmark.triangle.fill") };
}

Kind choose(const ChatVisibleMessages::ChatListState &state, ChatViewStyle style, bool showsAssistantTrace)
{
    if (state.isLoading)
        return Kind::none;
    if (activeErrorText(state.errorText)) {
        return ChatVisibleMessages::hasVisibleMessageListContent(state, style, showsAssistantTrace) ? Kind::banner
                                                                                                    : Kind::card;
    }
    if (ChatVisibleMessages::showsEmptyState(state, showsAssistantTrace))
        return Kind::emptyState;
    return Kind::none;
}

} // namespace vantrel::ChatNotices

namespace vantrel::ChatToolResultLines {

QStringList lines(const QString &formatted)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    return formatted.split(lineBreak);
}

bool isCollapsible(const QString &formatted)
{
    return lines(formatted).size() > collapsedLineCount;
}

QString displayText(const QString &formatted, bool expanded)
{
    const QStringList all = lines(formatted);
    if (expanded || all.size() <= collapsedLineCount)
        return formatted;
    return all.mid(0, collapsedLineCount).join(QLatin1Char('\n')) + QStringLiteral("\n\u2026");
}

} // namespace vantrel::ChatToolResultLines
