#pragma once
// Talk mode's settings, read from the gateway's configuration ("talk.config") and three
// environment variables. The record holds the speech service's API key: it is handed to the
// runtime only, kept in memory, and never logged.

#include "Vantrel/Config/ConfigSnapshot.h"

#include <QString>

#include <map>
#include <optional>

namespace vantrel {

struct TalkModeGatewayConfigState
{
    QString activeProvider = QStringLiteral("elevenlabs");
    bool normalizedPayload = false;
    bool missingResolvedPayload = false;
    std::optional<QString> voiceId;
    std::map<QString, QString> voiceAliases; // lower-cased alias -> voice id
    std::optional<QString> modelId = QStringLiteral("eleven_v3");
    std::optional<QString> outputFormat;
    bool interruptOnSpeech = true;
    qint64 silenceTimeoutMs = 700;
    std::optional<QString> apiKey;
    std::optional<QString> seamColorHex;

    friend bool operator==(const TalkModeGatewayConfigState &, const TalkModeGatewayConfigState &) = default;
};

namespace TalkModeGatewayConfigParser {

inline constexpr char defaultProvider[] = "elevenlabs";
inline constexpr char defaultModelId[] = "eleven_v3";
inline constexpr qint64 defaultSilenceTimeoutMs = 700;

// The environment's three values, trimmed; none when a variable is unset.
struct Environment
{
    std::optional<QString> voice; // ELEVENLABS_VOICE_ID
    std::optional<QString> qibVoice; // QIB_VOICE_ID
    std::optional<QString> apiKey; // ELEVENLABS_API_KEY
    static Environment fromProcess();
};

// Pure; wrongly typed members count as absent.
TalkModeGatewayConfigState parse(const ConfigSnapshot &snapshot, const QString &defaultProvider,
    const QString &defaultModelIdFallback, qint64 defaultSilenceTimeoutMs, const Environment &environment);

// What talk mode uses when the gateway cannot be asked or its answer cannot be read.
TalkModeGatewayConfigState fallback(const Environment &environment);

} // namespace TalkModeGatewayConfigParser
} // namespace vantrel
