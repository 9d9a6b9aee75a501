// The trigger list's sync with the development gateway over loopback, the forwarder's agent
// turn, and the chime player over a recording sound backend.

#include "Vantrel/Platform/SoundEffectBackend.h"
#include "Vantrel/VoiceWake/VoiceWakeChimePlayer.h"
#include "Vantrel/VoiceWake/VoiceWakeForwarder.h"
#include "Vantrel/VoiceWake/VoiceWakeGlobalSettingsSync.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Config/ConfigTestSupport.h"
#include "../StatusItem/DevGatewayFixture.h"

#include <QTemporaryDir>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::LogRecorder;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

class VoiceWakeSync : public test::DevGatewayFixture
{
protected:
    std::unique_ptr<VoiceWakeGlobalSettingsSync> make()
    {
        VoiceWakeGlobalSettingsSync::Environment env;
        GatewayConnection *c = connection.get();
        env.getTriggers = [c]() -> QCoro::Task<QStringList> { co_return co_await c->voiceWakeGetTriggers(); };
        env.subscribe = [c] { return c->subscribe(200); };
        env.apply = [this](const QStringList &list) { applied << list; };
        env.resubscribeDelay = std::chrono::milliseconds(20);
        return std::make_unique<VoiceWakeGlobalSettingsSync>(std::move(env));
    }
    QList<QStringList> applied;
};

GatewayPush changed(const AnyCodable &payload)
{
    protocol::EventFrame frame;
    frame.type = QStringLiteral("event");
    frame.event = QStringLiteral("voicewake.changed");
    frame.payload = payload;
    return GatewayPush::event(frame);
}

} // namespace

TEST_F(VoiceWakeSync, ReadsAtStartAppliesChangesAndReadsAgainAfterTheStreamEnds)
{
    gateway->state().voiceWakeTriggers = { QStringLiteral("Vantrol"), QString() };
    auto sync = make();
    sync->start();
    sync->start(); // one task only
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 1 && connection->subscriberCount() == 1; }));
    EXPECT_EQ(applied.constFirst(), (QStringList { QStringLiteral("Vantrol"), QString() }));

    // Another client sets the list: the event reaches this one.
    runVoidTask(connection->voiceWakeSetTriggers({ QStringLiteral("computer") }));
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 2; }));
    EXPECT_EQ(applied.constLast(), QStringList { QStringLiteral("computer") });

    // The push stream ends (a connection restart): read again and subscribe again.
    connection->endSubscriptions();
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 3 && connection->subscriberCount() == 1; }));
    EXPECT_EQ(applied.constLast(), QStringList { QStringLiteral("computer") });
    EXPECT_EQ(requestsOf(QStringLiteral("voicewake.get")), 2);

    sync->stop();
    ASSERT_TRUE(waitUntil([&] { return connection->subscriberCount() == 0; }));
    sync->start(); // a new task reads the list again
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 4; }));
    sync->stop();
}

// A slow gateway holds the first read while another client changes the list right after
// connecting: the read was taken before the change, so only the push tells of it, and the
// app ends with the changed list.
TEST_F(VoiceWakeSync, AChangePushedWhileTheFirstReadIsHeldIsApplied)
{
    gateway->state().voiceWakeTriggers = { QStringLiteral("before") };
    gateway->setReplyDelay(QStringLiteral("voicewake.get"), 2000);
    // Made before the first connection, started after it, as the app does.
    auto sync = make();
    ASSERT_TRUE(runTask(connection->request(QStringLiteral("health"))).has_value());
    sync->start();
    ASSERT_TRUE(waitUntil([&] { return requestsOf(QStringLiteral("voicewake.get")) >= 1; }, 60000));
    runVoidTask(connection->voiceWakeSetTriggers({ QStringLiteral("after") }));
    ASSERT_TRUE(waitUntil([&] { return !applied.isEmpty(); }, 60000));
    EXPECT_EQ(applied.constFirst(), QStringList { QStringLiteral("before") });
    ASSERT_TRUE(waitUntil([&] { return applied.constLast() == QStringList { QStringLiteral("after") }; }, 60000))
        << applied.constLast().join(u',').toStdString();
    sync->stop();
}

TEST_F(VoiceWakeSync, UndecodableEventsChangeNothing)
{
    // The recorder exists only when no other test installed the logging backend first.
    LogRecorder *recorder = LogRecorder::instance();
    if (recorder)
        recorder->clear();
    auto sync = make();
    runVoidTask(sync->handle(changed(AnyCodable(AnyCodable::Object { { QStringLiteral("other"), 1 } }))));
    runVoidTask(sync->handle(changed(AnyCodable(
        AnyCodable::Object { { QStringLiteral("triggers"), AnyCodable::Array { QStringLiteral("a"), 3 } } }))));
    runVoidTask(sync->handle(changed(AnyCodable(QStringLiteral("text")))));
    EXPECT_TRUE(applied.isEmpty());
    if (recorder) {
        const QStringList lines = recorder->lines(QStringLiteral("ai.vantrel::voicewake.sync"));
        ASSERT_EQ(lines.size(), 3);
        for (const QString &line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral("failed to decode voicewake.changed: "))) << line.toStdString();
    }
    runVoidTask(sync->handle(changed(AnyCodable(AnyCodable::Object {
        { QStringLiteral("triggers"), AnyCodable::Array { QStringLiteral("hey"), QStringLiteral("you") } } }))));
    EXPECT_EQ(applied, (QList<QStringList> { { QStringLiteral("hey"), QStringLiteral("you") } }));
}

TEST_F(VoiceWakeSync, ForwarderSendsOneAgentTurnWithThePreamble)
{
    GatewayConnection *c = connection.get();
    const auto send = [c](GatewayAgentInvocation call) { return c->sendAgent(std::move(call)); };
    const auto result = runTask(VoiceWakeForwarder::forward(QStringLiteral("open mail"), {}, send));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok) << result->error.toStdString();
    ASSERT_EQ(requestsOf(QStringLiteral("agent")), 1);
    const AnyCodable params = lastParams(QStringLiteral("agent"));
    const QString message = params.asObject().at(QStringLiteral("message")).asString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("User talked via voice recognition on ")));
    EXPECT_TRUE(message.endsWith(
        QStringLiteral(" - repeat prompt first + remember some words might be incorrectly transcribed.\n\nopen mail")));
    EXPECT_EQ(params.asObject().at(QStringLiteral("deliver")), AnyCodable(false));

    gateway->failNextRequests(QStringLiteral("agent"), 1);
    const auto failed = runTask(VoiceWakeForwarder::forward(QStringLiteral("again"), {}, send));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok);
    EXPECT_FALSE(failed->error.isEmpty());
}

TEST(VoiceWakeForwarder, MessageAndInvocation)
{
    EXPECT_EQ(VoiceWakeForwarder::prefixedTranscript(QStringLiteral("open mail"), QStringLiteral(" Studio ")),
        QStringLiteral("User talked via voice recognition on Studio - repeat prompt first + remember some words "
                       "might be incorrectly transcribed.\n\nopen mail"));
    EXPECT_FALSE(
        VoiceWakeForwarder::prefixedTranscript(QString(), QStringLiteral("  ")).contains(QStringLiteral("on  -")));
    VoiceWakeForwarder::ForwardOptions options;
    const auto a = VoiceWakeForwarder::invocation(QStringLiteral("x"), options);
    const auto b = VoiceWakeForwarder::invocation(QStringLiteral("x"), options);
    EXPECT_FALSE(a.deliver);
    EXPECT_NE(a.idempotencyKey, b.idempotencyKey);
    EXPECT_EQ(a.idempotencyKey, a.idempotencyKey.toUpper());
    EXPECT_EQ(a.sessionKey, QStringLiteral("main"));
    EXPECT_EQ(a.thinking, QStringLiteral("low"));
    options.channel = GatewayAgentChannel::telegram;
    EXPECT_TRUE(VoiceWakeForwarder::invocation(QStringLiteral("x"), options).deliver);
    const auto noText = [](GatewayAgentInvocation) -> QCoro::Task<GatewayAgentResult> {
        co_return GatewayAgentResult { false, std::nullopt };
    };
    const auto failed = runTask(VoiceWakeForwarder::forward(QStringLiteral("x"), {}, noText));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, QStringLiteral("agent rpc unavailable"));
}

namespace {

// Records what would play: no sound output exists in a test run.
class RecordingSounds final : public SoundEffectBackend
{
public:
    struct Effect final : SoundEffect
    {
        QUrl url;
        int *plays;
        QUrl source() const override { return url; }
        void stop() override { }
        void play() override { ++*plays; }
    };
    std::optional<QUrl> themeSound(const QString &name) override
    {
        if (name == QLatin1String("Glass"))
            return QUrl::fromLocalFile(QStringLiteral("/theme/glass.oga"));
        return std::nullopt;
    }
    std::shared_ptr<SoundEffect> load(const QUrl &file) override
    {
        loaded << file;
        auto effect = std::make_shared<Effect>();
        effect->url = file;
        effect->plays = &plays;
        return effect;
    }
    QList<QUrl> loaded;
    int plays = 0;
};

} // namespace

TEST(VoiceWakeChimePlayer, PlaysSystemAndCustomChimesAndNothingElse)
{
    auto sounds = std::make_shared<RecordingSounds>();
    const SharedInstance<SoundEffectBackend>::Scoped installed(*sounds);
    VoiceWakeChimePlayer::play(VoiceWakeChime::none(), QStringLiteral("voicewake.send"));
    VoiceWakeChimePlayer::play(VoiceWakeChime::system(QStringLiteral("NoSuchSound")));
    EXPECT_EQ(sounds->plays, 0);
    VoiceWakeChimePlayer::play(VoiceWakeChime::system(QStringLiteral("Glass")), QStringLiteral("voicewake.trigger"));
    EXPECT_EQ(sounds->plays, 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ding.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    VoiceWakeChimePlayer::play(VoiceWakeChime::custom(QStringLiteral("Ding"), path.toUtf8()));
    EXPECT_EQ(sounds->plays, 2);
    EXPECT_EQ(sounds->loaded.constLast(), QUrl::fromLocalFile(path));
    QFile::remove(path);
    VoiceWakeChimePlayer::play(VoiceWakeChime::custom(QStringLiteral("Ding"), path.toUtf8()));
    EXPECT_EQ(sounds->plays, 2);
}
