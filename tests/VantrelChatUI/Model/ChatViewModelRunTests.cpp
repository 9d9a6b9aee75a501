// The send path and the run machine of the chat view model.
#include "ChatTestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel::chat;
using namespace vantrel::chat::test;
using vantrel::test::runPastArmedTimers;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

const char *userHello = R"({"role":"user","content":[{"type":"text","text":"hello"}],"timestamp":1000})";
const char *assistantHi = R"({"role":"assistant","content":[{"type":"text","text":"hi there"}],"timestamp":2000})";

} // namespace

TEST(ChatViewModelState, InitialThinkingLevelIsNormalisedAndPreferred)
{
    ChatHarness explicitLevel(QStringLiteral("main"), QStringLiteral("  HIGH "));
    EXPECT_EQ(explicitLevel.model->thinkingLevel(), QStringLiteral("high"));
    explicitLevel.transport->onHistory = [](QString key) {
        return after<VantrelChatHistoryPayload>(nullptr, history(key, {}, std::nullopt, QStringLiteral("low")));
    };
    explicitLevel.bootstrap();
    EXPECT_EQ(explicitLevel.model->thinkingLevel(), QStringLiteral("high"));

    ChatHarness invalid(QStringLiteral("main"), QStringLiteral("turbo"));
    EXPECT_EQ(invalid.model->thinkingLevel(), QStringLiteral("off"));
    invalid.transport->onHistory = [](QString key) {
        return after<VantrelChatHistoryPayload>(nullptr, history(key, {}, std::nullopt, QStringLiteral(" XHIGH ")));
    };
    invalid.bootstrap();
    EXPECT_EQ(invalid.model->thinkingLevel(), QStringLiteral("xhigh"));
}

TEST(ChatViewModelState, CanSendNeedsTextOrAttachmentAndNoPendingRun)
{
    ChatHarness h;
    h.bootstrap();
    EXPECT_FALSE(h.model->canSend());
    h.model->setInput(QStringLiteral("  \n "));
    EXPECT_FALSE(h.model->canSend());
    h.model->addImageAttachment(QByteArray("x"), QStringLiteral("a.bin"), QStringLiteral("application/octet-stream"));
    ASSERT_TRUE(waitUntil([&] { return h.model->attachments().size() == 1; }));
    EXPECT_TRUE(h.model->canSend());

    h.model->setInput(QStringLiteral("question"));
    runVoidTask(h.model->performSend());
    EXPECT_EQ(h.model->pendingRunCount(), 1);
    h.model->setInput(QStringLiteral("more"));
    EXPECT_FALSE(h.model->canSend());
}

TEST(ChatViewModelState, SessionChoicesKeepMainCurrentAndRecent)
{
    ChatHarness h(QStringLiteral("agent:x:current"));
    EXPECT_EQ(h.model->resolvedMainSessionKey(), QStringLiteral("main"));
    auto only = h.model->sessionChoices();
    ASSERT_EQ(only.size(), 2);
    EXPECT_EQ(only[0].key, QStringLiteral("main"));
    EXPECT_EQ(only[1].key, QStringLiteral("agent:x:current"));

    const qint64 now = h.clock;
    h.transport->onListSessions = [now](std::optional<int>) {
        VantrelChatSessionsListResponse response;
        auto entry = [](QString key, std::optional<double> updated) {
            VantrelChatSessionEntry e;
            e.key = key;
            e.updatedAt = updated;
            return e;
        };
        response.defaults
            = VantrelChatSessionsDefaults { std::nullopt, std::nullopt, QStringLiteral(" agent:main:main ") };
        response.sessions = { entry(QStringLiteral("old"), double(now - 25 * 3600 * 1000)),
            entry(QStringLiteral("agent:x:onboarding"), double(now - 60000)),
            entry(QStringLiteral("recent"), double(now - 60000)), entry(QStringLiteral("newest"), double(now - 1000)),
            entry(QStringLiteral("agent:x:current"), double(now - 30 * 3600 * 1000)) };
        return after(nullptr, response);
    };
    h.model->refreshSessions(50);
    ASSERT_TRUE(waitUntil([&] { return h.model->sessions().size() == 5; }));
    EXPECT_EQ(h.model->resolvedMainSessionKey(), QStringLiteral("agent:main:main"));
    QStringList keys;
    for (const auto &entry : h.model->sessionChoices())
        keys.append(entry.key);
    EXPECT_EQ(keys,
        (QStringList { QStringLiteral("agent:main:main"), QStringLiteral("newest"), QStringLiteral("recent"),
            QStringLiteral("agent:x:current") }));
}

TEST(ChatViewModelRun, SendStreamsAndReloadsWithStableIds)
{
    ChatHarness h;
    h.bootstrap();
    ASSERT_TRUE(h.model->healthOK());
    h.model->setInput(QStringLiteral("  hello "));
    runVoidTask(h.model->performSend());
    ASSERT_EQ(h.transport->sends.size(), 1);
    const SendCall call = h.transport->sends.first();
    EXPECT_EQ(call.message, QStringLiteral("hello"));
    EXPECT_EQ(call.idempotencyKey.size(), 36);
    EXPECT_EQ(call.idempotencyKey, call.idempotencyKey.toUpper());
    EXPECT_EQ(h.model->input(), QString());
    ASSERT_EQ(h.model->messages().size(), 1);
    EXPECT_EQ(h.model->messages().first().role, QStringLiteral("user"));
    EXPECT_EQ(h.model->pendingRunCount(), 1);
    EXPECT_FALSE(h.model->isSending());

    const QString run = call.idempotencyKey;
    h.transport->push(chatEvent(run, QStringLiteral("MAIN"), QStringLiteral("delta"), QStringLiteral("hi")));
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QStringLiteral("hi")));
    h.transport->push(chatEvent(run, QStringLiteral("main"), QStringLiteral("delta"), QString()));
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QStringLiteral("hi")));

    h.transport->push(agentEvent(
        run, QStringLiteral("tool"), R"({"phase":"start","name":"bash","toolCallId":"t1","args":{"cmd":"ls"}})", 5));
    h.transport->push(
        agentEvent(run, QStringLiteral("tool"), R"({"phase":"start","name":"read","toolCallId":"t2"})", 3));
    ASSERT_EQ(h.model->pendingToolCalls().size(), 2);
    EXPECT_EQ(h.model->pendingToolCalls()[0].toolCallId, QStringLiteral("t2")); // sorted by start
    h.transport->push(agentEvent(run, QStringLiteral("tool"), R"({"phase":"result","name":"read","toolCallId":"t2"})"));
    h.transport->push(agentEvent(run, QStringLiteral("tool"), R"({"phase":"result","name":"x","toolCallId":"nope"})"));
    ASSERT_EQ(h.model->pendingToolCalls().size(), 1);

    // The reload after the final carries the ids of messages already shown.
    h.transport->onHistory = [](QString key) {
        return after<VantrelChatHistoryPayload>(
            nullptr, history(key, { userHello, assistantHi }, QStringLiteral("s1")));
    };
    h.bootstrap(); // first load of this history
    const QUuid firstId = h.model->messages().first().id;
    h.transport->push(chatEvent(run, QStringLiteral("main"), QStringLiteral("final")));
    EXPECT_EQ(h.model->pendingRunCount(), 0);
    EXPECT_FALSE(h.model->streamingAssistantText());
    EXPECT_TRUE(h.model->pendingToolCalls().isEmpty());
    ASSERT_EQ(h.model->messages().size(), 2);
    EXPECT_EQ(h.model->messages().first().id, firstId);
    EXPECT_EQ(h.model->sessionId(), std::optional<QString>(QStringLiteral("s1")));
}

TEST(ChatViewModelRun, AgentEventsFollowPendingRunsNotTheTranscriptId)
{
    ChatHarness h;
    h.transport->onHistory = [](QString key) {
        return after<VantrelChatHistoryPayload>(nullptr, history(key, {}, QStringLiteral("transcript-1")));
    };
    h.bootstrap();
    ASSERT_EQ(h.model->sessionId(), std::optional<QString>(QStringLiteral("transcript-1")));
    h.model->setInput(QStringLiteral("go"));
    runVoidTask(h.model->performSend());
    const QString run = h.transport->sends.first().idempotencyKey;

    h.transport->push(agentEvent(run, QStringLiteral("assistant"), R"({"text":"streaming"})"));
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QStringLiteral("streaming")));
    h.transport->push(agentEvent(run, QStringLiteral("assistant"), R"({"text":""})"));
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QString()));

    h.transport->push(agentEvent(QStringLiteral("someone-else"), QStringLiteral("assistant"), R"({"text":"other"})"));
    h.transport->push(agentEvent(
        QStringLiteral("someone-else"), QStringLiteral("tool"), R"({"phase":"start","name":"bash","toolCallId":"x"})"));
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QString()));
    EXPECT_TRUE(h.model->pendingToolCalls().isEmpty());

    // A start without ts is stamped with the clock.
    h.transport->push(agentEvent(run, QStringLiteral("tool"), R"({"phase":"start","name":"bash","toolCallId":"a"})"));
    ASSERT_EQ(h.model->pendingToolCalls().size(), 1);
    EXPECT_EQ(h.model->pendingToolCalls().first().startedAt, std::optional<double>(double(h.clock)));
}

TEST(ChatViewModelRun, EventsOfOtherRunsAndSessions)
{
    ChatHarness h(QStringLiteral("agent:main:main"));
    h.bootstrap();
    h.model->setInput(QStringLiteral("mine"));
    runVoidTask(h.model->performSend());
    h.model->setErrorText(QStringLiteral("keep"));

    h.transport->push(chatEvent(
        QStringLiteral("other"), QStringLiteral("elsewhere"), QStringLiteral("delta"), QStringLiteral("nope")));
    EXPECT_FALSE(h.model->streamingAssistantText());
    h.transport->push(chatEvent(
        QStringLiteral("other"), QStringLiteral(" Main "), QStringLiteral("delta"), QStringLiteral("theirs")));
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QStringLiteral("theirs")));
    const int historyCalls = h.transport->callCount(QStringLiteral("history"));
    h.transport->push(chatEvent(QStringLiteral("other"), QStringLiteral("main"), QStringLiteral("final")));
    EXPECT_FALSE(h.model->streamingAssistantText());
    EXPECT_EQ(h.transport->callCount(QStringLiteral("history")), historyCalls + 1);
    EXPECT_EQ(h.model->pendingRunCount(), 1);
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("keep")));

    // Our own run is handled even when its session key does not match; errors show.
    const QString run = h.transport->sends.first().idempotencyKey;
    h.transport->push(chatEvent(run, QStringLiteral("elsewhere"), QStringLiteral("error")));
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("Chat failed")));
    EXPECT_EQ(h.model->pendingRunCount(), 0);
}

TEST(ChatViewModelRun, ResetTriggerAndUnhealthySend)
{
    ChatHarness h;
    h.transport->onHealth = [](int) { return after(nullptr, false); };
    h.bootstrap();
    h.transport->onReset = [](QString) { return afterVoid(nullptr); };
    h.model->setInput(QStringLiteral("  /NEW "));
    runVoidTask(h.model->performSend());
    EXPECT_EQ(h.transport->callCount(QStringLiteral("reset:main")), 1);
    EXPECT_TRUE(h.transport->sends.isEmpty());
    EXPECT_EQ(h.model->input(), QString());

    h.model->setInput(QStringLiteral("/new please"));
    runVoidTask(h.model->performSend());
    EXPECT_EQ(h.model->errorText(),
        std::optional<QString>(
            QStringLiteral("Still connecting to the gateway. Vantrel will keep retrying automatically.")));
    EXPECT_EQ(h.model->input(), QStringLiteral("/new please"));
    EXPECT_TRUE(h.transport->sends.isEmpty());

    h.model->sendMessageDirectly(QStringLiteral("direct"));
    ASSERT_TRUE(
        waitUntil([&] { return h.model->input().isEmpty() && h.transport->callCount(QStringLiteral("health")) >= 4; }));
    EXPECT_TRUE(h.transport->sends.isEmpty());
}

TEST(ChatViewModelRun, AttachmentOnlySendAndOptimisticMessage)
{
    ChatHarness h;
    h.bootstrap();
    h.model->addImageAttachment(QByteArray(), QStringLiteral("empty.txt"), QStringLiteral("text/plain"));
    ASSERT_TRUE(waitUntil([&] { return h.model->attachments().size() == 1; }));
    runVoidTask(h.model->performSend());
    ASSERT_EQ(h.transport->sends.size(), 1);
    EXPECT_EQ(h.transport->sends.first().message, QStringLiteral("See attached."));
    ASSERT_EQ(h.transport->sends.first().attachments.size(), 1);
    EXPECT_EQ(h.transport->sends.first().attachments.first().content, QString());
    const auto &shown = h.model->messages().last();
    ASSERT_EQ(shown.content.size(), 2);
    EXPECT_EQ(shown.content[0].text, std::optional<QString>(QStringLiteral("See attached.")));
    EXPECT_EQ(shown.content[1].fileName, std::optional<QString>(QStringLiteral("empty.txt")));
    EXPECT_TRUE(h.model->attachments().isEmpty());

    ChatHarness o;
    o.bootstrap();
    o.model->appendOptimisticUserMessage(QStringLiteral("handed over"));
    o.model->setInput(QStringLiteral("handed over "));
    runVoidTask(o.model->performSend());
    EXPECT_EQ(o.model->messages().size(), 1);
}

TEST(ChatViewModelRun, SendFailureAndReturnedRunId)
{
    ChatHarness h;
    h.bootstrap();
    h.transport->onSend = [](const SendCall &) {
        return failAfter<VantrelChatSendResponse>(nullptr, QStringLiteral("gateway said no"));
    };
    h.model->setInput(QStringLiteral("x"));
    runVoidTask(h.model->performSend());
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("gateway said no")));
    EXPECT_EQ(h.model->pendingRunCount(), 0);
    EXPECT_EQ(h.model->messages().size(), 1);
    EXPECT_TRUE(h.model->input().isEmpty());

    h.transport->onSend = [](const SendCall &) {
        return after(nullptr, VantrelChatSendResponse { QStringLiteral("server-run"), QStringLiteral("ok") });
    };
    h.model->setInput(QStringLiteral("y"));
    runVoidTask(h.model->performSend());
    EXPECT_EQ(h.model->pendingRuns(), (std::set<QString> { QStringLiteral("server-run") }));
    h.transport->push(chatEvent(QStringLiteral("server-run"), QStringLiteral("main"), QStringLiteral("final")));
    EXPECT_EQ(h.model->pendingRunCount(), 0);
}

TEST(ChatViewModelRun, RunThatEndedBeforeSendReturnedIsNotPending)
{
    ChatHarness h(QStringLiteral("main"), std::nullopt, /*timeoutMs*/ 30);
    h.bootstrap();
    ChatSignalGate gate;
    h.transport->onSend = [&gate](const SendCall &) {
        return after(QPointer<ChatSignalGate>(&gate),
            VantrelChatSendResponse { QStringLiteral("server-run"), QStringLiteral("ok") });
    };
    h.model->setInput(QStringLiteral("quick"));
    h.model->send();
    ASSERT_TRUE(waitUntil([&] { return h.transport->sends.size() == 1; }));
    h.transport->push(chatEvent(QStringLiteral("server-run"), QStringLiteral("main"), QStringLiteral("final")));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !h.model->isSending(); }));
    EXPECT_EQ(h.model->pendingRunCount(), 0);
    runPastArmedTimers({ h.model.get() });
    EXPECT_FALSE(h.model->errorText().has_value());
}

TEST(ChatViewModelRun, TimeoutFiresOnlyForRunsStillPending)
{
    ChatHarness h(QStringLiteral("main"), std::nullopt, /*timeoutMs*/ 20);
    h.bootstrap();
    h.model->setInput(QStringLiteral("slow"));
    runVoidTask(h.model->performSend());
    ASSERT_EQ(h.model->pendingRunCount(), 1);
    h.transport->push(chatEvent(h.transport->sends.first().idempotencyKey, QStringLiteral("main"),
        QStringLiteral("delta"), QStringLiteral("partial")));
    ASSERT_TRUE(waitUntil([&] { return h.model->errorText().has_value(); }, 2000));
    EXPECT_EQ(h.model->errorText(),
        std::optional<QString>(QStringLiteral("Timed out waiting for a reply; try again or refresh.")));
    EXPECT_EQ(h.model->pendingRunCount(), 0);
    EXPECT_EQ(h.model->streamingAssistantText(), std::optional<QString>(QStringLiteral("partial")));

    // A run that ends in time: its cancelled timer never fires.
    ChatHarness quick(QStringLiteral("main"), std::nullopt, 40);
    quick.bootstrap();
    quick.model->setInput(QStringLiteral("fast"));
    runVoidTask(quick.model->performSend());
    quick.transport->push(
        chatEvent(quick.transport->sends.first().idempotencyKey, QStringLiteral("main"), QStringLiteral("aborted")));
    runPastArmedTimers({ quick.model.get() });
    EXPECT_FALSE(quick.model->errorText().has_value());
}

TEST(ChatViewModelRun, SequenceGapAndHealthEvents)
{
    ChatHarness h;
    h.bootstrap();
    h.model->setInput(QStringLiteral("x"));
    runVoidTask(h.model->performSend());
    h.model->setErrorText(QStringLiteral("old"));
    const int healthCalls = h.transport->callCount(QStringLiteral("health"));
    h.transport->push(VantrelChatTransportEvent::seqGap());
    EXPECT_EQ(h.model->pendingRunCount(), 0);
    EXPECT_FALSE(h.model->errorText());
    ASSERT_TRUE(waitUntil([&] { return h.transport->callCount(QStringLiteral("health")) == healthCalls + 1; }));

    // Ticks poll at most once per spacing; a clock that goes back counts as too soon.
    h.transport->push(VantrelChatTransportEvent::tick());
    EXPECT_EQ(h.transport->callCount(QStringLiteral("health")), healthCalls + 1);
    h.clock += 10000;
    h.transport->push(VantrelChatTransportEvent::tick());
    EXPECT_EQ(h.transport->callCount(QStringLiteral("health")), healthCalls + 2);
    h.clock -= 60000;
    h.transport->push(VantrelChatTransportEvent::tick());
    EXPECT_EQ(h.transport->callCount(QStringLiteral("health")), healthCalls + 2);

    h.transport->push(VantrelChatTransportEvent::health(false));
    EXPECT_FALSE(h.model->healthOK());
    const int histories = h.transport->callCount(QStringLiteral("history"));
    h.transport->push(VantrelChatTransportEvent::health(true));
    EXPECT_EQ(h.transport->callCount(QStringLiteral("history")), histories + 1); // re-bootstrapped
}

TEST(ChatViewModelRun, AbortStopsEveryPendingRun)
{
    ChatHarness h;
    h.bootstrap();
    EXPECT_FALSE(h.model->isAborting());
    runVoidTask(h.model->performAbort());
    EXPECT_EQ(h.transport->callCount(QStringLiteral("abort:")), 0);

    h.model->sendMessageDirectly(QStringLiteral("one"));
    h.transport->onSend = [](const SendCall &) {
        return after(nullptr, VantrelChatSendResponse { QStringLiteral("second"), QStringLiteral("ok") });
    };
    h.model->sendMessageDirectly(QStringLiteral("two"));
    ASSERT_TRUE(waitUntil([&] { return h.model->pendingRunCount() == 2; }));
    h.model->setInput(QString());
    runVoidTask(h.model->performAbort()); // the default abort fails; runs are given up anyway
    EXPECT_EQ(h.transport->callCount(QStringLiteral("abort:")), 2);
    EXPECT_EQ(h.model->pendingRunCount(), 0);
    EXPECT_FALSE(h.model->isAborting());
}

TEST(ChatViewModelRun, ResetFailureKeepsTranscript)
{
    ChatHarness h;
    h.transport->onHistory
        = [](QString key) { return after<VantrelChatHistoryPayload>(nullptr, history(key, { userHello })); };
    h.bootstrap();
    runVoidTask(h.model->performReset());
    EXPECT_EQ(
        h.model->errorText(), std::optional<QString>(QStringLiteral("sessions.reset not supported by this transport")));
    EXPECT_EQ(h.model->messages().size(), 1);
    EXPECT_FALSE(h.model->isLoading());
}

TEST(ChatViewModelRun, DestroyingTheModelEndsItsSubscriptionAndTimers)
{
    auto transport = std::make_shared<FakeChatTransport>();
    VantrelChatViewModel::Options options;
    options.pendingRunTimeoutMs = 10;
    auto model
        = std::make_unique<VantrelChatViewModel>(QStringLiteral("main"), transport, std::nullopt, nullptr, options);
    runVoidTask(model->bootstrap());
    model->setInput(QStringLiteral("x"));
    runVoidTask(model->performSend());
    ASSERT_EQ(transport->streams.size(), 1);
    model.reset();
    EXPECT_TRUE(transport->streams.first().isNull());
    transport->push(chatEvent(QStringLiteral("r"), QStringLiteral("main"), QStringLiteral("final")));
    runPastArmedTimers(); // a stray timer would run here
}
