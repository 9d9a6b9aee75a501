#include "VoiceWakeTriggers.h"

#include "VantrelKit/Text/GraphemeText.h"

namespace vantrel {

namespace {

constexpr int maxTriggers = 32;
constexpr int maxTriggerLength = 64;

// What speech recognisers commonly hear for the product name.
QString foldProductName(const QString &word)
{
    static const QStringList soundAlikes { QStringLiteral("van trel"), QStringLiteral("vantrell"),
        QStringLiteral("ventrel"), QStringLiteral("vantral"), QStringLiteral("van trell"), QStringLiteral("vontrel") };
    const QString lower = word.toLower();
    return soundAlikes.contains(lower) ? QStringLiteral("vantrel") : word;
}

} // namespace

QStringList defaultVoiceWakeTriggers()
{
    return { QStringLiteral("vantrel") };
}

QStringList sanitizeVoiceWakeTriggers(const QStringList &triggers)
{
    QStringList out;
    for (const auto &raw : triggers) {
        const QString trimmed = raw.trimmed();
        if (trimmed.isEmpty())
            continue;
        out << GraphemeText::prefix(foldProductName(trimmed), maxTriggerLength);
        if (out.size() == maxTriggers)
            break;
    }
    return out.isEmpty() ? defaultVoiceWakeTriggers() : out;
}

} // namespace vantrel
