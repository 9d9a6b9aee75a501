#include "OnboardingChatKickoff.h"

#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

namespace vantrel::OnboardingChatKickoff {

QString openingMessage()
{
    return QStringLiteral("Hi! I just installed Vantrel and you\u2019re my brand-new agent. Please start the first-run "
                          "ritual from BOOTSTRAP.md, ask one question at a time, and before we talk about Telegram, "
                          "visit ")
        + QString::fromLatin1(soulSite)
        + QStringLiteral(" with me to craft SOUL.md: ask what matters to me and how you should be. Then guide me "
                         "through choosing how we should talk (web-only, iOS app, or Telegram).");
}

QCoro::Task<void> run(chat::VantrelChatViewModel &model, Options options)
{
    const QPointer<chat::VantrelChatViewModel> guard(&model);
    // The page may have loaded the history long before (while the gateway was not yet up): a
    // failed early read must not pass for an empty session.
    if (!model.isLoading())
        model.refresh();
    for (int wait = 0; wait < options.maxWaits && guard && guard->isLoading(); ++wait)
        co_await QCoro::sleepFor(options.pollInterval);
    if (!guard || !guard->messages().isEmpty())
        co_return;
    guard->setInput(openingMessage());
    guard->send();
}

} // namespace vantrel::OnboardingChatKickoff
