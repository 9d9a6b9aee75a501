#include "ShareToAgentDeepLink.h"

#include "ShareToAgentSettings.h"

#include "VantrelKit/Text/GraphemeText.h"
#include "VantrelKit/Text/NonEmptyText.h"

#include <QStringList>

namespace vantrel::ShareToAgentDeepLink {

namespace {

QByteArray encodeComponent(const QString &text)
{
    // Everything but the unreserved characters, so "+", "&" and "=" survive the trip.
    return QUrl::toPercentEncoding(text);
}

} // namespace

QString buildMessage(const SharedContentPayload &payload, const std::optional<QString> &instruction)
{
    const auto title = nonEmpty(payload.title);
    const auto text = nonEmpty(payload.text);
    const auto url = payload.url ? nonEmpty(payload.url->toString(QUrl::FullyEncoded)) : std::nullopt;
    const QString chosenInstruction = nonEmpty(instruction).value_or(ShareToAgentSettings::loadDefaultInstruction());

    QStringList parts { QStringLiteral("Shared from iOS.") };
    if (title)
        parts << QStringLiteral("Title: ") + *title;
    if (url)
        parts << QStringLiteral("URL: ") + *url;
    if (text)
        parts << QStringLiteral("Text:\n") + *text;
    parts << chosenInstruction;
    return GraphemeText::prefix(parts.join(QStringLiteral("\n\n")), maxMessageLength);
}

std::optional<QUrl> buildURL(const SharedContentPayload &payload, const std::optional<QString> &instruction)
{
    const QString message = buildMessage(payload, instruction);
    if (message.isEmpty())
        return std::nullopt;
    const QByteArray text = "vantrel://agent?" + encodeComponent(QStringLiteral("message")) + '='
        + encodeComponent(message) + '&' + encodeComponent(QStringLiteral("thinking")) + '='
        + encodeComponent(QStringLiteral("low"));
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace vantrel::ShareToAgentDeepLink
