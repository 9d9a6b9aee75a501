// "screen.record": the parameter rules with a scripted recorder, the failure road with a real
// child standing in for ffmpeg, and real recordings with ffmpeg under a virtual X server, with
// sound from a PulseAudio daemon of the test's own and without any sound server.

#include "Vantrel/NodeMode/CaptureFiles.h"
#include "Vantrel/NodeMode/ScreenRecordService.h"

#include "MissingTool.h"
#include "PulseAudioTools.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

namespace vantrel::ScreenRecordServiceTests {
namespace {

using test::runTask;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Scripted: records what it was asked and writes a few bytes; the real recorder is tested
// under X below.
class ScriptedRecorder final : public ScreenRecorder
{
public:
    QList<ScreenRecorderJob> jobs;
    QByteArray writes = "movie";
    QString failWith;
    QCoro::Task<bool> record(ScreenRecorderJob job) override
    {
        jobs.append(job);
        QFile file(job.outPath);
        file.open(QIODevice::WriteOnly);
        file.write(writes);
        file.close();
        if (!failWith.isEmpty())
            throw NodeCommandError(failWith);
        co_return job.includeAudio;
    }
};

struct ScreenFixture
{
    std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>();
    QList<QRect> screens { QRect(1920, 0, 1280, 1024), QRect(0, 0, 1921, 1081) };
    std::shared_ptr<ScreenRecordService> service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { recorder, [this] { return screens; }, [] { return q(":42"); } });
    MacNodeRuntime::Handler handler = ScreenRecordService::handler(service);

    std::optional<BridgeInvokeResponse> invoke(std::optional<QString> params)
    {
        BridgeInvokeRequest request;
        request.id = q("scr");
        request.command = q("screen.record");
        request.paramsJSON = std::move(params);
        try {
            return runTask(handler(request));
        } catch (const NodeCommandError &e) {
            BridgeInvokeResponse thrown;
            thrown.error = VantrelNodeError(VantrelNodeErrorCode::unavailable, e.description());
            return thrown;
        }
    }
};

TEST(ScreenRecord, DefaultsClampsAndThePayload)
{
    ScreenFixture f;
    const auto plain = f.invoke(std::nullopt);
    ASSERT_TRUE(plain && plain->ok);
    ASSERT_EQ(f.recorder->jobs.size(), 1);
    const ScreenRecorderJob job = f.recorder->jobs.first();
    EXPECT_EQ(job.durationMs, 10000);
    EXPECT_DOUBLE_EQ(job.fps, 10);
    EXPECT_FALSE(job.includeAudio);
    EXPECT_EQ(job.display, q(":42"));
    EXPECT_EQ(job.area, QRect(0, 0, 1920, 1080)); // leftmost screen, even sides
    EXPECT_EQ(QJsonDocument::fromJson(plain->payloadJSON->toUtf8()),
        QJsonDocument::fromJson(R"({"format":"mp4","base64":"bW92aWU=","hasAudio":false})"));
    // The file is gone once answered, and it lived in the private capture folder.
    EXPECT_FALSE(QFile::exists(job.outPath));
    EXPECT_EQ(QFileInfo(job.outPath).absolutePath(), *CaptureFiles::folder());
    EXPECT_TRUE(QFileInfo(job.outPath).fileName().startsWith(q("vantrel-screen-record-")));
    EXPECT_EQ(QFileInfo(*CaptureFiles::folder()).permissions() & 0x0077, 0);

    const auto echoed = f.invoke(q(R"({"durationMs":100,"fps":29.97,"screenIndex":1,"format":"MP4"})"));
    ASSERT_TRUE(echoed && echoed->ok);
    EXPECT_EQ(f.recorder->jobs.last().durationMs, 250);
    EXPECT_EQ(f.recorder->jobs.last().area, QRect(1920, 0, 1280, 1024));
    const QJsonObject payload = QJsonDocument::fromJson(echoed->payloadJSON->toUtf8()).object();
    EXPECT_EQ(payload.value(q("durationMs")).toInt(), 100);
    EXPECT_DOUBLE_EQ(payload.value(q("fps")).toDouble(), 29.97);
    EXPECT_EQ(payload.value(q("screenIndex")).toInt(), 1);

    EXPECT_TRUE(f.invoke(q(R"({"durationMs":"long","format":""})"))->ok); // undecodable: defaults
    EXPECT_EQ(f.recorder->jobs.last().durationMs, 10000);
    EXPECT_TRUE(f.invoke(q(R"({"durationMs":120000,"fps":500,"includeAudio":true})"))->ok);
    EXPECT_EQ(f.recorder->jobs.last().durationMs, 60000);
    EXPECT_DOUBLE_EQ(f.recorder->jobs.last().fps, 60);
    EXPECT_TRUE(f.recorder->jobs.last().includeAudio);
}

TEST(ScreenRecord, RefusalsAndFailures)
{
    ScreenFixture f;
    const auto mov = f.invoke(q(R"({"format":"mov"})"));
    EXPECT_EQ(mov->error->code, VantrelNodeErrorCode::invalidRequest);
    EXPECT_EQ(mov->error->message, q("INVALID_REQUEST: screen format must be mp4"));
    EXPECT_TRUE(f.recorder->jobs.isEmpty());
    EXPECT_EQ(f.invoke(q(R"({"screenIndex":2})"))->error->message, q("Invalid screen index 2"));
    EXPECT_EQ(f.invoke(q(R"({"screenIndex":-1})"))->error->message, q("Invalid screen index -1"));
    f.recorder->writes.clear();
    EXPECT_EQ(f.invoke(q("{}"))->error->message, q("No frames captured"));
    EXPECT_FALSE(QFile::exists(f.recorder->jobs.last().outPath));
    // A recorder failing after writing part of the movie: the part is deleted.
    f.recorder->writes = "partial";
    f.recorder->failWith = q("screen recording failed: broken pipe");
    EXPECT_EQ(f.invoke(q("{}"))->error->message, q("screen recording failed: broken pipe"));
    EXPECT_FALSE(QFile::exists(f.recorder->jobs.last().outPath));
    f.screens.clear();
    EXPECT_EQ(f.invoke(q("{}"))->error->message, q("No displays available for screen recording"));
}

TEST(ScreenRecord, FailingChildLeavesNoPartialFile)
{
    // A real child in ffmpeg's place that writes part of the movie and fails.
    QTemporaryDir bin;
    const QString fake = bin.filePath(q("ffmpeg"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nfor last; do :; done\nprintf partial > \"$last\"\necho 'x11grab: cannot open display' >&2\n"
        "exit 1\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FfmpegScreenRecorder::Options options;
    options.ffmpeg = fake;
    auto service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { std::make_shared<FfmpegScreenRecorder>(options),
            [] { return QList { QRect(0, 0, 64, 48) }; }, [] { return q(":987"); } });
    const QString out = *CaptureFiles::newPath(q("vantrel-screen-record-"), q(".mp4"));
    try {
        runTask(service->record(0, 250, 5, false, out));
        FAIL() << "recorded";
    } catch (const NodeCommandError &e) {
        EXPECT_EQ(e.description(), q("screen recording failed: x11grab: cannot open display"));
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ScreenRecord, FfmpegArguments)
{
    const ScreenRecorderJob job { q(":5"), QRect(10, 20, 320, 240), 1500, 29.97, true, q("/tmp/x.mp4") };
    const QStringList plain = FfmpegScreenRecorder::arguments(job, false);
    EXPECT_TRUE(plain.join(QLatin1Char(' '))
                    .contains(q("-f x11grab -draw_mouse 1 -framerate 30 -video_size 320x240 -i :5+10,20")));
    EXPECT_TRUE(plain.join(QLatin1Char(' ')).contains(q("-t 1.500 -c:v libx264")));
    EXPECT_TRUE(plain.join(QLatin1Char(' ')).contains(q("-movflags +faststart")));
    EXPECT_FALSE(plain.contains(q("pulse")));
    EXPECT_EQ(plain.last(), q("/tmp/x.mp4"));
    const QStringList sound = FfmpegScreenRecorder::arguments(job, true);
    EXPECT_TRUE(sound.join(QLatin1Char(' ')).contains(q("-f pulse -i default")));
    EXPECT_TRUE(sound.join(QLatin1Char(' ')).contains(q("-c:a aac -ac 1 -ar 44100 -b:a 96k")));
}

// Sets or clears environment variables for the life of the object, then puts them back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char *, std::optional<QString>>> values)
    {
        for (const auto &[name, value] : values) {
            std::optional<QByteArray> previous;
            if (qEnvironmentVariableIsSet(name))
                previous = qgetenv(name);
            m_saved.append({ QByteArray(name), previous });
            if (value)
                qputenv(name, value->toUtf8());
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// A PulseAudio daemon of the test's own: private runtime folder and home, no configuration
// but a script that makes a null sink and its monitor the default source, so the default
// source records (silence) without any sound hardware. The socket is where the client library
// looks by default, <runtime>/pulse/native. It runs as root in the test container (the daemon
// warns about that).
class PrivateSoundServer
{
public:
    ~PrivateSoundServer() { stop(SIGTERM); }

    QString runtime() const { return m_dir.filePath(q("runtime")); }
    QString socket() const { return runtime() + q("/pulse/native"); }

    bool start(QString *error)
    {
        const QString daemon = QStandardPaths::findExecutable(q("pulseaudio"));
        if (daemon.isEmpty() || !m_dir.isValid()) {
            *error = q("pulseaudio is not installed");
            return false;
        }
        const QString home = m_dir.filePath(q("home"));
        QDir().mkpath(runtime() + q("/pulse"));
        QDir().mkpath(home);
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString script = m_dir.filePath(q("default.pa"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = q("cannot write the daemon's script");
            return false;
        }
        file.write((q("load-module module-native-protocol-unix auth-anonymous=1 socket=") + socket()
            + q("\nload-module module-null-sink sink_name=vantrel_test_sink\n"
                "set-default-source vantrel_test_sink.monitor\n"))
                       .toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(q("XDG_RUNTIME_DIR"), runtime());
        env.insert(q("HOME"), home);
        env.remove(q("PULSE_SERVER"));
        env.remove(q("DISPLAY")); // no session bus autolaunched for it

        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(daemon,
            { q("-n"), q("-F"), script, q("--daemonize=no"), q("--exit-idle-time=-1"), q("--use-pid-file=no"),
                q("--disable-shm=yes") });
        if (!m_daemon.waitForStarted(5000)) {
            *error = q("pulseaudio did not start");
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(socket()) && waited.elapsed() < 10000) {
            if (m_daemon.waitForFinished(50)) {
                *error = q("pulseaudio ended: ") + QString::fromLocal8Bit(m_daemon.readAll());
                return false;
            }
        }
        if (!QFile::exists(socket())) {
            *error = q("pulseaudio made no socket");
            return false;
        }
        return true;
    }

    // SIGKILL leaves the socket file behind, as a crashed server does.
    void stop(int signal)
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_daemon.processId()), signal);
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

bool underXWithFfmpeg(QString *why)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        *why = q("no X display (the suite runs this under xvfb-run)");
    else if (QStandardPaths::findExecutable(q("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(q("ffprobe")).isEmpty())
        *why = q("ffmpeg is not installed (scripts/install-deps.sh installs it)");
    return why->isEmpty();
}

// Records the virtual screen through the handler; the payload and the movie's streams as
// ffprobe reads them ("codec_type" per stream, sorted).
struct RecordedMovie
{
    std::optional<BridgeInvokeResponse> response;
    bool hasAudio = false;
    QByteArray movie;
    QStringList streams;
};

RecordedMovie recordVirtualScreen(const char *params)
{
    auto service = std::make_shared<ScreenRecordService>(
        ScreenRecordService::Dependencies { std::make_shared<FfmpegScreenRecorder>(),
            [] { return QList { QRect(0, 0, 320, 240) }; }, [] { return qEnvironmentVariable("DISPLAY"); } });
    const MacNodeRuntime::Handler handler = ScreenRecordService::handler(service);
    BridgeInvokeRequest request;
    request.id = q("x");
    request.paramsJSON = q(params);
    RecordedMovie recorded;
    recorded.response = runTask(handler(request), 30000);
    if (!recorded.response || !recorded.response->ok)
        return recorded;
    const QJsonObject payload = QJsonDocument::fromJson(recorded.response->payloadJSON->toUtf8()).object();
    recorded.hasAudio = payload.value(q("hasAudio")).toBool();
    recorded.movie = QByteArray::fromBase64(payload.value(q("base64")).toString().toLatin1());
    QTemporaryDir dir;
    QFile file(dir.filePath(q("movie.mp4")));
    file.open(QIODevice::WriteOnly);
    file.write(recorded.movie);
    file.close();
    QProcess probe;
    probe.start(q("ffprobe"),
        { q("-v"), q("error"), q("-show_entries"), q("stream=codec_type"), q("-of"), q("csv=p=0"), file.fileName() });
    probe.waitForFinished(20000);
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            recorded.streams.append(QString::fromUtf8(line.trimmed()));
    recorded.streams.sort();
    return recorded;
}

// Under xvfb-run: ffmpeg grabs the virtual screen for real.
TEST(ScreenRecordUnderX, RecordsAnMp4AndDeletesIt)
{
    QString why;
    if (!underXWithFfmpeg(&why))
        VANTREL_MISSING_TOOL() << why.toStdString();
    // No sound server anywhere: asked for sound, the movie comes without it.
    QTemporaryDir nowhere;
    const ScopedEnvironment env { { "PULSE_SERVER", std::nullopt }, { "XDG_RUNTIME_DIR", nowhere.path() } };
    EXPECT_FALSE(runTask(FfmpegScreenRecorder::soundServerAnswers()).value_or(true));
    const test::PrivateTemporaryFolder temporaryFolder;
    const QStringList before = QDir(*CaptureFiles::folder()).entryList(QDir::Files);
    const RecordedMovie recorded = recordVirtualScreen(R"({"durationMs":500,"fps":5,"includeAudio":true})");
    ASSERT_TRUE(recorded.response);
    ASSERT_TRUE(recorded.response->ok) << recorded.response->error->message.toStdString();
    EXPECT_GT(recorded.movie.size(), 100);
    EXPECT_EQ(recorded.movie.mid(4, 4), QByteArray("ftyp"));
    EXPECT_FALSE(recorded.hasAudio);
    EXPECT_EQ(recorded.streams, QStringList { q("video") });
    EXPECT_EQ(QDir(*CaptureFiles::folder()).entryList(QDir::Files), before);
}

TEST(ScreenRecordUnderX, RecordsTheDefaultSoundSourceWhileAServerAnswers)
{
    QString why;
    if (!underXWithFfmpeg(&why))
        VANTREL_MISSING_TOOL() << why.toStdString();
    if (const QString missing = test::missingPulseAudioTools(test::PulseAudioUse::daemon); !missing.isEmpty())
        VANTREL_MISSING_TOOL() << missing.toStdString();
    PrivateSoundServer pulse;
    QString error;
    ASSERT_TRUE(pulse.start(&error)) << error.toStdString();

    // Wherever the client library would find the server, it is found.
    const QString socket = pulse.socket();
    const std::optional<QString> namings[] = { std::nullopt, q("unix:") + socket, socket, q("{0123abcd}unix:") + socket,
        q("tcp:127.0.0.1:9 unix:") + socket };
    for (const std::optional<QString> &naming : namings) {
        const ScopedEnvironment env { { "PULSE_SERVER", naming }, { "XDG_RUNTIME_DIR", pulse.runtime() } };
        EXPECT_TRUE(runTask(FfmpegScreenRecorder::soundServerAnswers()).value_or(false))
            << naming.value_or(q("(default)")).toStdString();
    }

    const ScopedEnvironment env { { "PULSE_SERVER", std::nullopt }, { "PULSE_SOURCE", std::nullopt },
        { "XDG_RUNTIME_DIR", pulse.runtime() } };
    const RecordedMovie withSound = recordVirtualScreen(R"({"durationMs":1000,"fps":5,"includeAudio":true})");
    ASSERT_TRUE(withSound.response);
    ASSERT_TRUE(withSound.response->ok) << withSound.response->error->message.toStdString();
    EXPECT_TRUE(withSound.hasAudio);
    EXPECT_EQ(withSound.streams, (QStringList { q("audio"), q("video") }));

    // Not asked: no sound track even though a server answers.
    const RecordedMovie silent = recordVirtualScreen(R"({"durationMs":500,"fps":5})");
    ASSERT_TRUE(silent.response && silent.response->ok);
    EXPECT_FALSE(silent.hasAudio);
    EXPECT_EQ(silent.streams, QStringList { q("video") });

    // The server dies and leaves its socket file: nothing answers there, and the recording
    // goes on without sound.
    pulse.stop(SIGKILL);
    ASSERT_TRUE(QFile::exists(socket));
    EXPECT_FALSE(runTask(FfmpegScreenRecorder::soundServerAnswers()).value_or(true));
    const RecordedMovie after = recordVirtualScreen(R"({"durationMs":500,"fps":5,"includeAudio":true})");
    ASSERT_TRUE(after.response);
    ASSERT_TRUE(after.response->ok) << after.response->error->message.toStdString();
    EXPECT_FALSE(after.hasAudio);
    EXPECT_EQ(after.streams, QStringList { q("video") });
}

} // namespace
} // namespace vantrel::ScreenRecordServiceTests
