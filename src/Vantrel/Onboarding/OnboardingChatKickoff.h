#pragma once
// The opening message of the onboarding chat: when the user first reaches the first-chat page,
// the agent is sent one line that starts its first-run ritual, unless the session already
// holds a conversation. Main thread.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace vantrel {

namespace chat {
class VantrelChatViewModel;
}

namespace OnboardingChatKickoff {

// The onboarding's own chat session.
inline constexpr char sessionKey[] = "onboarding";
// Where the user and the agent write SOUL.md together.
inline constexpr char soulSite[] = "soul.vantrel.ai";

QString openingMessage();

struct Options
{
    // How long and how often to wait for the history before deciding.
    std::chrono::milliseconds pollInterval { 200 };
    int maxWaits = 20;
};

// Reads the session's history afresh, waits while it loads (at most maxWaits polls), then
// sends the opening message when the session is empty. Ends quietly when the model goes away.
QCoro::Task<void> run(chat::VantrelChatViewModel &model, Options options = {});

} // namespace OnboardingChatKickoff

} // namespace vantrel
