#include "QtSoundEffectBackend.h"

#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QAudioOutput>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMediaPlayer>
#include <QSoundEffect>

namespace vantrel {

namespace {

class WavEffect final : public SoundEffect
{
public:
    explicit WavEffect(const QUrl &file)
        : m_file(file)
    {
        m_effect.setSource(file);
    }
    QUrl source() const override { return m_file; }
    void stop() override { m_effect.stop(); }
    void play() override { m_effect.play(); }

private:
    QUrl m_file;
    QSoundEffect m_effect;
};

class MediaEffect final : public SoundEffect
{
public:
    explicit MediaEffect(const QUrl &file)
        : m_file(file)
    {
        m_player.setAudioOutput(&m_output);
        m_player.setSource(file);
    }
    QUrl source() const override { return m_file; }
    void stop() override { m_player.stop(); }
    void play() override
    {
        m_player.setPosition(0);
        m_player.play();
    }

private:
    QUrl m_file;
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

// The classic alert names and the freedesktop theme's event sounds closest to them.
const QHash<QString, QString> &themeNames()
{
    static const QHash<QString, QString> names = {
        { QStringLiteral("Glass"), QStringLiteral("complete") },
        { QStringLiteral("Ping"), QStringLiteral("message-new-instant") },
        { QStringLiteral("Pop"), QStringLiteral("bell") },
        { QStringLiteral("Frog"), QStringLiteral("dialog-information") },
        { QStringLiteral("Submarine"), QStringLiteral("message") },
        { QStringLiteral("Funk"), QStringLiteral("dialog-warning") },
        { QStringLiteral("Tink"), QStringLiteral("audio-volume-change") },
        { QStringLiteral("Basso"), QStringLiteral("suspend-error") },
        { QStringLiteral("Blow"), QStringLiteral("window-attention") },
        { QStringLiteral("Bottle"), QStringLiteral("message") },
        { QStringLiteral("Hero"), QStringLiteral("complete") },
        { QStringLiteral("Morse"), QStringLiteral("message-new-instant") },
        { QStringLiteral("Purr"), QStringLiteral("dialog-information") },
        { QStringLiteral("Sosumi"), QStringLiteral("dialog-warning") },
        { QStringLiteral("Mail Sent"), QStringLiteral("complete") },
        { QStringLiteral("New Mail"), QStringLiteral("message") },
        { QStringLiteral("Mail Scheduled"), QStringLiteral("message") },
        { QStringLiteral("Mail Fetch Error"), QStringLiteral("dialog-warning") },
    };
    return names;
}

} // namespace

SoundEffectBackend &SoundEffectBackend::shared()
{
    return SharedInstance<SoundEffectBackend>::get();
}

QStringList QtSoundEffectBackend::dataFolders()
{
    QStringList folders;
    const QString home = XdgFolders::dataHome();
    if (!home.isEmpty())
        folders << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    folders << dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return folders;
}

std::optional<QUrl> QtSoundEffectBackend::themeSound(const QString &name, const QStringList &dataFolders)
{
    // Sound names are single path components; anything else names no sound.
    const auto lookup = [&dataFolders](const QString &soundName) -> std::optional<QUrl> {
        if (soundName.isEmpty() || soundName.contains(QLatin1Char('/')) || soundName.startsWith(QLatin1Char('.')))
            return std::nullopt;
        for (const QString &folder : dataFolders) {
            const QDir stereo(folder + QStringLiteral("/sounds/freedesktop/stereo"));
            for (const char *extension : { ".oga", ".ogg", ".wav" }) {
                const QFileInfo file(stereo.filePath(soundName + QLatin1String(extension)));
                if (file.isFile() && file.isReadable())
                    return QUrl::fromLocalFile(file.absoluteFilePath());
            }
        }
        return std::nullopt;
    };
    if (const auto direct = lookup(name))
        return direct;
    const auto mapped = themeNames().constFind(name);
    if (mapped != themeNames().constEnd())
        return lookup(*mapped);
    return std::nullopt;
}

std::optional<QUrl> QtSoundEffectBackend::themeSound(const QString &name)
{
    return themeSound(name, dataFolders());
}

std::shared_ptr<SoundEffect> QtSoundEffectBackend::load(const QUrl &file)
{
    const QFileInfo info(file.toLocalFile());
    if (!file.isLocalFile() || !info.isFile() || !info.isReadable())
        return nullptr;
    if (info.suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0)
        return std::make_shared<WavEffect>(file);
    return std::make_shared<MediaEffect>(file);
}

} // namespace vantrel
