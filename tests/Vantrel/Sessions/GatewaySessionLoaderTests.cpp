// The sessions list and the session commands against the development gateway.
#include "Vantrel/Sessions/GatewaySessionCommands.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"

#include "../StatusItem/DevGatewayFixture.h"
#include "../StatusItem/MenuFakes.h"

#include <QDir>
#include <QFile>

using namespace vantrel;
using protocol::AnyCodable;
using vantrel::test::failureOf;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;

namespace {

class GatewaySessions : public test::DevGatewayFixture
{
};

TEST_F(GatewaySessions, ListsTheSeededSessionsNewestFirstWithTheGatewaysDefaults)
{
    seedSessions();
    GatewaySessionLoader loader(controlChannel());
    const auto snapshot = runTask(loader.loadSnapshot(std::nullopt, 32, true, true, {}));
    ASSERT_TRUE(snapshot);
    ASSERT_GE(snapshot->rows.size(), 4);
    EXPECT_EQ(snapshot->rows.front().key, QStringLiteral("agent:main:main"));
    EXPECT_EQ(snapshot->defaults.model, QStringLiteral("anthropic/claude-opus-4-6"));
    EXPECT_FALSE(snapshot->storePath.isEmpty());
    // Newest first; the seeded session without a time comes last.
    ASSERT_FALSE(snapshot->rows.back().updatedAt);
    EXPECT_EQ(snapshot->rows.back().key, QStringLiteral("unknown"));
    for (int i = 1; i + 1 < snapshot->rows.size(); ++i)
        EXPECT_GE(*snapshot->rows[i - 1].updatedAt, *snapshot->rows[i].updatedAt);
    EXPECT_EQ(snapshot->rows.front().thinkingLevel, QStringLiteral("low"));

    // The parameters go as given: booleans always, the limit when given, never activeMinutes.
    const AnyCodable params = lastParams(QStringLiteral("sessions.list"));
    EXPECT_EQ(params.find(QStringLiteral("limit"))->asInteger(), 32);
    EXPECT_TRUE(params.find(QStringLiteral("includeGlobal"))->asBool());
    EXPECT_EQ(params.find(QStringLiteral("activeMinutes")), nullptr);
}

TEST(GatewaySessionDecoding, FillsDefaultsAndTokensAndSortsUndatedRowsLast)
{
    const QByteArray payload = R"({"path":"/s/sessions.json","count":3,"sessions":[
        {"key":"b"},
        {"key":"a","updatedAt":1700000000000,"inputTokens":100,"outputTokens":50},
        {"key":"c","totalTokens":0,"inputTokens":7,"contextTokens":1000},
        {"key":"d","updatedAt":1700000001000}]})";
    const SessionStoreSnapshot s = GatewaySessionLoader::decodeSnapshot(payload);
    EXPECT_EQ(s.defaults.model, QStringLiteral("claude-opus-4-6"));
    EXPECT_EQ(s.defaults.contextTokens, 200000);
    QStringList keys;
    for (const auto &row : s.rows)
        keys << row.key;
    EXPECT_EQ(
        keys, (QStringList { QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_EQ(s.rows[1].tokens.total, 150);
    EXPECT_EQ(s.rows[1].updatedAt->toString(Qt::ISODate), QStringLiteral("2023-11-14T22:13:20Z"));
    EXPECT_EQ(s.rows[3].tokens.total, 0);
    EXPECT_EQ(s.rows[3].tokens.contextTokens, 1000);
    EXPECT_EQ(s.rows[2].tokens.contextTokens, 200000);
}

TEST(GatewaySessionDecoding, MalformedPayloadsFailWhole)
{
    for (const char *payload : { R"({"count":0,"sessions":[]})", R"({"path":"p","sessions":[]})",
             R"({"path":"p","count":1,"sessions":[{"key":"a","inputTokens":1.5}]})",
             R"({"path":"p","count":1,"sessions":[{"displayName":"no key"}]})", "not json" }) {
        try {
            GatewaySessionLoader::decodeSnapshot(QByteArray(payload));
            ADD_FAILURE() << payload;
        } catch (const SessionLoadError &e) {
            EXPECT_EQ(e.kind(), SessionLoadError::Kind::decodeFailed) << payload;
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not decode gateway session payload: ")));
        }
    }
}

TEST(GatewaySessionDecoding, AnOldGatewayIsNamedAsSuch)
{
    const SessionLoadError e = GatewaySessionLoader::unavailable(QStringLiteral("Unknown Method: sessions.list"));
    EXPECT_EQ(e.kind(), SessionLoadError::Kind::gatewayUnavailable);
    EXPECT_EQ(e.message(),
        QStringLiteral("Could not reach the gateway for sessions: Gateway is too old (missing "
                       "sessions.list). Restart/update the gateway."));
}

TEST_F(GatewaySessions, AnUnreachableGatewayIsGatewayUnavailable)
{
    gateway.reset();
    GatewaySessionLoader loader(controlChannel());
    const auto error = failureOf(loader.loadSnapshot(std::nullopt, 32, true, true, {}));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const SessionLoadError &e) {
        EXPECT_EQ(e.kind(), SessionLoadError::Kind::gatewayUnavailable);
        // The link shows the same words as degraded.
        EXPECT_EQ(channel->state().kind, ControlChannel::ConnectionState::Kind::degraded);
        EXPECT_EQ(e.message(), QStringLiteral("Could not reach the gateway for sessions: ") + channel->state().reason);
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

// The list marks the link: a failed load degrades it with the channel's text, which the
// loader's error carries; the next load restores it. A gateway without the method is named as
// too old and leaves the link connected, since it answered.
TEST_F(GatewaySessions, AFailedLoadDegradesTheLinkAndALaterOneRestoresIt)
{
    using State = ControlChannel::ConnectionState;
    seedSessions();
    GatewaySessionLoader loader(controlChannel());
    const auto loadError = [&loader]() -> std::optional<SessionLoadError> {
        const auto failure = failureOf(loader.loadSnapshot(std::nullopt, 32, true, true, {}));
        if (!failure)
            return std::nullopt;
        try {
            std::rethrow_exception(failure);
        } catch (const SessionLoadError &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    };

    gateway->failNextRequests(QStringLiteral("sessions.list"), 1);
    const QString text = QStringLiteral("Gateway error: sessions.list: [UNAVAILABLE] sessions.list failed (scripted)");
    auto error = loadError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SessionLoadError::Kind::gatewayUnavailable);
    EXPECT_EQ(error->message(), QStringLiteral("Could not reach the gateway for sessions: ") + text);
    EXPECT_EQ(channel->state(), State::degraded(text));

    ASSERT_TRUE(runTask(loader.loadSnapshot(std::nullopt, 32, true, true, {})));
    EXPECT_EQ(channel->state(), State::connected());

    gateway->state().missingMethods.insert(QStringLiteral("sessions.list"));
    error = loadError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(),
        QStringLiteral("Could not reach the gateway for sessions: Gateway is too old (missing "
                       "sessions.list). Restart/update the gateway."));
    // A missing method is a failed call like any other: the link degrades until one succeeds.
    EXPECT_EQ(channel->state(),
        State::degraded(
            QStringLiteral("Gateway error: sessions.list: [INVALID_REQUEST] unknown method: sessions.list")));
    gateway->state().missingMethods.erase(QStringLiteral("sessions.list"));
    ASSERT_TRUE(runTask(loader.loadSnapshot(std::nullopt, 32, true, true, {})));
    EXPECT_EQ(channel->state(), State::connected());
}

TEST_F(GatewaySessions, CommandsSendTheirExactParameters)
{
    seedSessions();
    test::FakePrompts prompts;
    GatewaySessionCommands commands(*connection, &prompts);
    const QString key = QStringLiteral("agent:main:cron:daily-digest");

    ASSERT_TRUE(runVoidTask(commands.patchSession(key, QStringLiteral("high"), std::nullopt)));
    AnyCodable params = lastParams(QStringLiteral("sessions.patch"));
    EXPECT_EQ(params.asObject().size(), 2u);
    EXPECT_EQ(params.find(QStringLiteral("thinkingLevel"))->asString(), QStringLiteral("high"));

    ASSERT_TRUE(runVoidTask(commands.patchSession(key, std::nullopt, QString())));
    params = lastParams(QStringLiteral("sessions.patch"));
    EXPECT_TRUE(params.find(QStringLiteral("verboseLevel"))->isNull());
    EXPECT_EQ(params.find(QStringLiteral("thinkingLevel")), nullptr);

    ASSERT_TRUE(runVoidTask(commands.compactSession(key, 400)));
    EXPECT_EQ(lastParams(QStringLiteral("sessions.compact")).find(QStringLiteral("maxLines"))->asInteger(), 400);
    ASSERT_TRUE(runVoidTask(commands.resetSession(key)));
    ASSERT_TRUE(runVoidTask(commands.deleteSession(key)));
    EXPECT_TRUE(lastParams(QStringLiteral("sessions.delete")).find(QStringLiteral("deleteTranscript"))->asBool());

    // The gateway forgot it: listing no longer shows it, and a second delete fails with the
    // gateway's own error.
    GatewaySessionLoader loader(controlChannel());
    const auto snapshot = runTask(loader.loadSnapshot(std::nullopt, std::nullopt, true, true, {}));
    for (const auto &row : snapshot->rows)
        EXPECT_NE(row.key, key);
    const auto error = failureOf(commands.deleteSession(key));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const GatewayResponseError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("NOT_FOUND"));
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

TEST_F(GatewaySessions, OpensTheLogBesideTheStoreAndReportsAMissingOne)
{
    test::FakePrompts prompts;
    QStringList started;
    QStringList revealed;
    bool editorStarts = true;
    GatewaySessionCommands::Launcher launcher { [&](const QString &program, const QStringList &args) {
                                                   started << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
                                                   return editorStarts;
                                               },
        [&](const QString &path) { revealed << path; } };
    GatewaySessionCommands commands(*connection, &prompts, launcher);

    const QString store = isolated.path(QStringLiteral("store/sessions.json"));
    QDir().mkpath(isolated.path(QStringLiteral("store")));
    QFile log(isolated.path(QStringLiteral("store/abc.jsonl")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();

    commands.openSessionLog(QStringLiteral("abc"), store);
    EXPECT_EQ(started, QStringList { QStringLiteral("/usr/bin/env code ") + log.fileName() });
    editorStarts = false;
    commands.openSessionLog(QStringLiteral("abc"), store);
    EXPECT_EQ(revealed, QStringList { log.fileName() });

    commands.openSessionLog(QStringLiteral("missing"), store);
    EXPECT_EQ(prompts.errors, QStringList { QStringLiteral("Session log not found|missing") });
}

TEST(GatewaySessionLog, IdsThatArePathsFindNothing)
{
    EXPECT_EQ(GatewaySessionCommands::logCandidates(QStringLiteral("../../etc/passwd"), QStringLiteral("/s/x.json")),
        QStringList());
    EXPECT_EQ(GatewaySessionCommands::logCandidates(QStringLiteral(".."), QString()), QStringList());
    const QStringList c = GatewaySessionCommands::logCandidates(QStringLiteral("id1"), QString());
    ASSERT_EQ(c.size(), 1); // no store: the state folder only
    EXPECT_TRUE(c.front().endsWith(QStringLiteral("sessions/id1.jsonl")));
}

} // namespace
