#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// Voice and speech settings the assistant may choose for one reply, by a JSON first line.
struct TalkDirective
{
    std::optional<QString> voiceId;
    std::optional<QString> modelId;
    std::optional<double> speed;
    std::optional<qint64> rateWPM;
    std::optional<double> stability;
    std::optional<double> similarity;
    std::optional<double> style;
    std::optional<bool> speakerBoost;
    std::optional<qint64> seed;
    std::optional<QString> normalize;
    std::optional<QString> language;
    std::optional<QString> outputFormat;
    std::optional<qint64> latencyTier;
    std::optional<bool> once;

    friend bool operator==(const TalkDirective &, const TalkDirective &) = default;
};

struct TalkDirectiveParseResult
{
    std::optional<TalkDirective> directive;
    QString stripped; // the text to speak
    QStringList unknownKeys; // as written in the object, sorted ascending

    friend bool operator==(const TalkDirectiveParseResult &, const TalkDirectiveParseResult &) = default;
};

} // namespace vantrel
