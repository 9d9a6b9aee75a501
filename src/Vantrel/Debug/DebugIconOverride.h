#pragma once
// The Debug tab's icon override experiment: the status icon drawn as if in another state. The
// choice is kept in the settings and applied at once.
//
// Main thread only.

#include "Vantrel/Usage/IconState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

class UserDefaults;

class DebugIconOverride : public QObject
{
    Q_OBJECT
public:
    static constexpr char iconOverrideKey[] = "vantrel.debug.iconOverride";

    DebugIconOverride(std::shared_ptr<UserDefaults> defaults, std::function<void(IconOverrideSelection)> apply,
        QObject *parent = nullptr);

    QString iconOverrideRaw() const;
    void setIconOverrideRaw(const QString &raw);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<UserDefaults> m_defaults;
    std::function<void(IconOverrideSelection)> m_apply;
};

} // namespace vantrel
