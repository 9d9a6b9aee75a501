#pragma once
// Modal questions and error reports of the session commands (alerts in the app, a fake in tests).

#include <QString>

namespace vantrel {

class SessionActionPrompts
{
public:
    virtual ~SessionActionPrompts() = default;
    virtual bool confirmDestructiveAction(const QString &title, const QString &message, const QString &action) = 0;
    virtual void presentError(const QString &title, const QString &message) = 0;
};

} // namespace vantrel
