#include "VoiceOverlayText.h"

namespace vantrel {

QString VoiceOverlayText::plainText() const
{
    QString text;
    for (const Run &run : runs)
        text += run.text;
    return text;
}

VoiceOverlayText VoiceOverlayText::plain(const QString &text)
{
    VoiceOverlayText result;
    if (!text.isEmpty())
        result.runs.append({ text, Role::label });
    return result;
}

VoiceOverlayText VoiceOverlayText::makeAttributed(const QString &committed, const QString &volatileText, bool isFinal)
{
    VoiceOverlayText result;
    if (!committed.isEmpty())
        result.runs.append({ committed, Role::label });
    if (!volatileText.isEmpty())
        result.runs.append({ volatileText, isFinal ? Role::label : Role::tertiary });
    return result;
}

} // namespace vantrel
