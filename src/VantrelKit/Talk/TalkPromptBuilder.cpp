#include "TalkPromptBuilder.h"

#include <QStringList>

namespace vantrel {

QString TalkPromptBuilder::build(
    const QString &transcript, std::optional<double> interruptedAtSeconds, bool includeVoiceDirectiveHint)
{
    QStringList lines;
    lines << QStringLiteral("Talk Mode active. Reply in a concise, spoken tone.");
    if (includeVoiceDirectiveHint) {
        lines << QStringLiteral("You may optionally prefix the response with JSON (first line) to set ElevenLabs "
                                "voice (id or alias), e.g. {\"voice\":\"<id>\",\"once\":true}.");
    }
    if (interruptedAtSeconds) {
        lines << QStringLiteral("Assistant speech interrupted at ") + QString::asprintf("%.1f", *interruptedAtSeconds)
                + QStringLiteral("s.");
    }
    lines << QString() << transcript;
    return lines.join(QLatin1Char('\n'));
}

} // namespace vantrel
