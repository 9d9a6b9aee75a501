#pragma once
// The session commands' questions and failure reports as message boxes (MessageBoxPrompt.h).

#include "Vantrel/Sessions/SessionActionPrompts.h"

namespace vantrel {

class SessionActionAlerts : public SessionActionPrompts
{
public:
    QCoro::Task<bool> confirmDestructiveAction(QString title, QString message, QString action) override;
    void presentError(const QString &title, const QString &message) override;
};

} // namespace vantrel
