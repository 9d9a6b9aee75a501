#include "VoiceWakeChimePlayer.h"

#include "Vantrel/Logging/DiagnosticsFileLog.h"
#include "Vantrel/Platform/SoundEffectBackend.h"
#include "Vantrel/Shell/SoundEffectPlayer.h"

#include "VantrelKit/Logging/Logger.h"

#include <QFileInfo>
#include <QUrl>

namespace vantrel::VoiceWakeChimePlayer {

void play(const VoiceWakeChime &chime, const std::optional<QString> &reason)
{
    std::shared_ptr<SoundEffect> sound;
    switch (chime.kind) {
    case VoiceWakeChime::Kind::none:
        return;
    case VoiceWakeChime::Kind::system:
        sound = SoundEffectPlayer::sound(chime.name);
        break;
    case VoiceWakeChime::Kind::custom: {
        const QString path = QString::fromUtf8(chime.bookmark);
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isFile() || !file.isReadable())
            return;
        sound = SoundEffectBackend::shared().load(QUrl::fromLocalFile(file.absoluteFilePath()));
        break;
    }
    }
    if (!sound)
        return;
    static const Logger logger = Logger::make(QStringLiteral("voicewake.chime"));
    logger.info(reason ? QStringLiteral("chime play reason=") + *reason : QStringLiteral("chime play"));
    const bool isSystem = chime.kind == VoiceWakeChime::Kind::system;
    DiagnosticsFileLog::shared().log(QStringLiteral("voicewake.chime"), QStringLiteral("play"),
        DiagnosticsFileLog::Fields { { QStringLiteral("reason"), reason.value_or(QString()) },
            { QStringLiteral("chime"), isSystem ? chime.name : chime.displayName },
            { QStringLiteral("systemName"), isSystem ? chime.name : QString() } });
    SoundEffectPlayer::play(std::move(sound));
}

} // namespace vantrel::VoiceWakeChimePlayer
