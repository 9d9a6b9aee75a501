#pragma once
// What the status item reads of the work-activity store: the derived icon state, the current
// activity and the last tool seen, and the main session's key.

#include "IconState.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

struct WorkActivity
{
    SessionRole role = SessionRole::main;
    QString label;
};

class WorkActivitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual IconState iconState() const = 0;
    virtual std::optional<WorkActivity> current() const = 0;
    virtual std::optional<QString> lastToolLabel() const = 0;
    virtual QString mainSessionKey() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace vantrel
