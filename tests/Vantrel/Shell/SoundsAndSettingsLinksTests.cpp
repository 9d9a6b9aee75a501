#include "Vantrel/Platform/FakeSettingsLauncher.h"
#include "Vantrel/Platform/QtSoundEffectBackend.h"
#include "Vantrel/Shell/SoundEffectCatalog.h"
#include "Vantrel/Shell/SoundEffectPlayer.h"
#include "Vantrel/Shell/SystemSettingsURLSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

class RecordingEffect final : public SoundEffect
{
public:
    RecordingEffect(QUrl file, QStringList *events)
        : m_file(std::move(file))
        , m_events(events)
    {
    }
    QUrl source() const override { return m_file; }
    void stop() override { *m_events << QStringLiteral("stop ") + m_file.fileName(); }
    void play() override { *m_events << QStringLiteral("play ") + m_file.fileName(); }

private:
    QUrl m_file;
    QStringList *m_events;
};

class FakeSoundBackend final : public SoundEffectBackend
{
public:
    QHash<QString, QUrl> theme;
    QSet<QString> unloadable;
    QStringList events;
    std::optional<QUrl> themeSound(const QString &name) override
    {
        const auto it = theme.constFind(name);
        return it == theme.constEnd() ? std::nullopt : std::optional<QUrl>(*it);
    }
    std::shared_ptr<SoundEffect> load(const QUrl &file) override
    {
        if (unloadable.contains(file.fileName()))
            return nullptr;
        return std::make_shared<RecordingEffect>(file, &events);
    }
};

} // namespace

TEST(SoundEffectCatalog, UserSoundsHideSystemOnesAndOnlyAllowedFilesCount)
{
    QTemporaryDir dir;
    const QString user = dir.filePath(QStringLiteral("user/sounds"));
    const QString system = dir.filePath(QStringLiteral("system/sounds"));
    touch(user + QStringLiteral("/Glass.wav"));
    touch(system + QStringLiteral("/Glass.aiff"));
    touch(system + QStringLiteral("/Tink.AIFF")); // capitals count
    touch(system + QStringLiteral("/Tone.flac")); // outside the allowed set
    touch(system + QStringLiteral("/.Hidden.wav")); // hidden
    touch(system + QStringLiteral("/bell.oga")); // the sound theme's format
    const auto map = SoundEffectCatalog::discover({ user, dir.filePath(QStringLiteral("missing")), system });
    EXPECT_EQ(map.value(QStringLiteral("Glass")).toLocalFile(), user + QStringLiteral("/Glass.wav"));
    EXPECT_TRUE(map.contains(QStringLiteral("Tink")));
    EXPECT_TRUE(map.contains(QStringLiteral("bell")));
    EXPECT_FALSE(map.contains(QStringLiteral("Tone")));
    EXPECT_FALSE(map.contains(QStringLiteral(".Hidden")));
    EXPECT_EQ(map.size(), 3);

    const QStringList options = SoundEffectCatalog::options(map.keys());
    EXPECT_EQ(options.first(), QStringLiteral("Glass"));
    EXPECT_EQ(options.count(QStringLiteral("Glass")), 1);
    EXPECT_EQ(options.count(QStringLiteral("Tink")), 1);
    // Sorted without regard to case: "bell" sits between "Basso" and "Blow".
    EXPECT_EQ(options.indexOf(QStringLiteral("bell")), options.indexOf(QStringLiteral("Basso")) + 1);
}

TEST(SoundEffectCatalog, FallbackNamesAlone)
{
    const QStringList expected = { QStringLiteral("Glass"), QStringLiteral("Basso"), QStringLiteral("Blow"),
        QStringLiteral("Bottle"), QStringLiteral("Frog"), QStringLiteral("Funk"), QStringLiteral("Hero"),
        QStringLiteral("Mail Fetch Error"), QStringLiteral("Mail Scheduled"), QStringLiteral("Mail Sent"),
        QStringLiteral("Morse"), QStringLiteral("New Mail"), QStringLiteral("Ping"), QStringLiteral("Pop"),
        QStringLiteral("Purr"), QStringLiteral("Sosumi"), QStringLiteral("Submarine"), QStringLiteral("Tink") };
    EXPECT_EQ(SoundEffectCatalog::options({}), expected);
}

TEST(SoundEffectPlayer, ThemeFirstThenCatalogAndRestartsRatherThanOverlaps)
{
    FakeSoundBackend backend;
    backend.theme.insert(QStringLiteral("Glass"), QUrl::fromLocalFile(QStringLiteral("/theme/complete.oga")));
    const QHash<QString, QUrl> catalog
        = { { QStringLiteral("Glass"), QUrl::fromLocalFile(QStringLiteral("/user/Glass.wav")) },
              { QStringLiteral("Pop"), QUrl::fromLocalFile(QStringLiteral("/user/Pop.wav")) },
              { QStringLiteral("Broken"), QUrl::fromLocalFile(QStringLiteral("/user/Broken.wav")) } };
    backend.unloadable.insert(QStringLiteral("Broken.wav"));

    auto glass = SoundEffectPlayer::sound(QStringLiteral("Glass"), backend, catalog);
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->source().fileName(), QStringLiteral("complete.oga"));
    auto pop = SoundEffectPlayer::sound(QStringLiteral("Pop"), backend, catalog);
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->source().fileName(), QStringLiteral("Pop.wav"));
    EXPECT_FALSE(SoundEffectPlayer::sound(QStringLiteral("Nope"), backend, catalog));
    EXPECT_FALSE(SoundEffectPlayer::sound(QStringLiteral("Broken"), backend, catalog));
    EXPECT_FALSE(SoundEffectPlayer::sound(QStringLiteral("glass"), backend, {})); // names are case-sensitive

    SoundEffectPlayer::play(pop);
    SoundEffectPlayer::play(pop);
    EXPECT_EQ(backend.events,
        (QStringList { QStringLiteral("stop Pop.wav"), QStringLiteral("play Pop.wav"), QStringLiteral("stop Pop.wav"),
            QStringLiteral("play Pop.wav") }));
    std::weak_ptr<SoundEffect> weakPop = pop;
    pop.reset();
    EXPECT_FALSE(weakPop.expired()); // kept while it may still play
    SoundEffectPlayer::play(glass);
    EXPECT_TRUE(weakPop.expired()); // released when the next one plays
    EXPECT_EQ(SoundEffectPlayer::lastSound(), glass);
    SoundEffectPlayer::play(nullptr);
    EXPECT_EQ(SoundEffectPlayer::lastSound(), glass);
}

TEST(SoundEffectPlayer, FreedesktopThemeLookup)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString system = dir.filePath(QStringLiteral("usr"));
    touch(system + QStringLiteral("/sounds/freedesktop/stereo/complete.oga"));
    touch(home + QStringLiteral("/sounds/freedesktop/stereo/bell.wav"));
    const QStringList folders = { home, system };
    EXPECT_EQ(
        QtSoundEffectBackend::themeSound(QStringLiteral("bell"), folders)->fileName(), QStringLiteral("bell.wav"));
    EXPECT_EQ(
        QtSoundEffectBackend::themeSound(QStringLiteral("Glass"), folders)->fileName(), QStringLiteral("complete.oga"));
    EXPECT_FALSE(QtSoundEffectBackend::themeSound(QStringLiteral("Pop"), { system })); // "bell" is only in home
    EXPECT_FALSE(QtSoundEffectBackend::themeSound(QStringLiteral("../stereo/complete"), folders));
    EXPECT_FALSE(QtSoundEffectBackend::themeSound(QString(), folders));

    QtSoundEffectBackend backend;
    EXPECT_FALSE(backend.load(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.wav")))));
    EXPECT_FALSE(backend.load(QUrl(QStringLiteral("https://example.com/a.wav"))));
}

TEST(SystemSettingsURLSupport, DesktopsAndDestinations)
{
    using namespace SystemSettingsURLSupport;
    EXPECT_EQ(currentDesktop(QStringLiteral("ubuntu:GNOME")), Desktop::gnome);
    EXPECT_EQ(currentDesktop(QStringLiteral("KDE")), Desktop::kde);
    EXPECT_EQ(currentDesktop(QStringLiteral("XFCE")), Desktop::other);
    EXPECT_EQ(currentDesktop(QString()), Desktop::other);

    const QStringList gcc = { QStringLiteral("gnome-control-center") };
    struct Row
    {
        Capability capability;
        QList<QStringList> gnome;
        QList<QStringList> kde;
    };
    const auto g = [&](const char *panel) { return gcc + QStringList { QString::fromUtf8(panel) }; };
    const auto k = [](const char *module) {
        return QStringList { QStringLiteral("systemsettings"), QString::fromUtf8(module) };
    };
    const std::vector<Row> rows = {
        { Capability::appleScript, { g("privacy") }, {} },
        { Capability::notifications, { g("notifications") }, { k("kcm_notifications") } },
        { Capability::accessibility, { g("universal-access"), g("accessibility") }, { k("kcm_access") } },
        { Capability::screenRecording, { g("privacy") }, {} },
        { Capability::microphone, { g("microphone"), g("privacy") }, { k("kcm_pulseaudio") } },
        { Capability::speechRecognition, { g("privacy") }, {} },
        { Capability::camera, { g("camera"), g("privacy") }, {} },
        { Capability::location, { g("location"), g("privacy") }, {} },
    };
    for (const Row &row : rows) {
        const auto onGnome = destination(row.capability, Desktop::gnome);
        ASSERT_TRUE(onGnome);
        EXPECT_EQ(onGnome->commands, row.gnome);
        EXPECT_EQ(onGnome->application, gcc);
        const auto onKde = destination(row.capability, Desktop::kde);
        ASSERT_TRUE(onKde);
        EXPECT_EQ(onKde->commands, row.kde);
        EXPECT_EQ(onKde->application, QStringList { QStringLiteral("systemsettings") });
        EXPECT_EQ(destination(row.capability, Desktop::other)->commands, row.gnome + row.kde);
    }
}

TEST(SystemSettingsURLSupport, OpenTriesCommandsInOrderThenTheSettingsProgram)
{
    using namespace SystemSettingsURLSupport;
    SystemSettingsDestination target;
    target.commands = { { QStringLiteral("missing-tool"), QStringLiteral("x") }, { QStringLiteral("broken-tool") },
        { QStringLiteral("gnome-control-center"), QStringLiteral("microphone") } };
    target.application = { QStringLiteral("gnome-control-center") };

    FakeSettingsLauncher launcher;
    launcher.installed = { QStringLiteral("broken-tool"), QStringLiteral("gnome-control-center") };
    launcher.failing = { QStringLiteral("broken-tool") };
    EXPECT_TRUE(open(target, launcher));
    EXPECT_EQ(launcher.started,
        (QList<QStringList> { { QStringLiteral("gnome-control-center"), QStringLiteral("microphone") } }));

    // No command opens: the settings program itself starts.
    target.commands.removeLast();
    launcher.started.clear();
    EXPECT_TRUE(open(target, launcher));
    EXPECT_EQ(launcher.started, (QList<QStringList> { { QStringLiteral("gnome-control-center") } }));

    // Nothing installed: false.
    FakeSettingsLauncher empty;
    EXPECT_FALSE(open(target, empty));
    EXPECT_TRUE(empty.started.isEmpty());
}
