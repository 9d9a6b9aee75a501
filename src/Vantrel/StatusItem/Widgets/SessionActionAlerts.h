#pragma once
// The session commands' questions and failure reports as modal message boxes.

#include "Vantrel/Sessions/SessionActionPrompts.h"

namespace vantrel {

class SessionActionAlerts : public SessionActionPrompts
{
public:
    bool confirmDestructiveAction(const QString &title, const QString &message, const QString &action) override;
    void presentError(const QString &title, const QString &message) override;
};

} // namespace vantrel
