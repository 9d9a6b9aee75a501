#pragma once
// The chime played when voice wake triggers or sends: none, a named system sound, or a
// user-chosen file. Stored as the JSON object {"<case>": {fields}}.

#include "VantrelProtocol/AnyCodable.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

struct VoiceWakeChime
{
    enum class Kind { none, system, custom };
    Kind kind = Kind::system;
    QString name = QStringLiteral("Glass"); // system
    QString displayName; // custom
    QByteArray bookmark; // custom: a reference to the chosen file

    static VoiceWakeChime none() { return { Kind::none, {}, {}, {} }; }
    static VoiceWakeChime system(const QString &name) { return { Kind::system, name, {}, {} }; }
    static VoiceWakeChime custom(const QString &displayName, const QByteArray &bookmark)
    {
        return { Kind::custom, {}, displayName, bookmark };
    }
    // The default chime: the system sound "Glass".
    static VoiceWakeChime fallback() { return system(QStringLiteral("Glass")); }

    protocol::AnyCodable toJson() const;
    static std::optional<VoiceWakeChime> fromJson(const protocol::AnyCodable &json);

    friend bool operator==(const VoiceWakeChime &, const VoiceWakeChime &) = default;
};

} // namespace vantrel
