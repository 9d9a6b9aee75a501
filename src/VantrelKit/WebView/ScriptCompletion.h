#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

namespace vantrel {

// The one completion of a script evaluation: the value, or nothing when the page dropped the
// callback without calling it (it went away).
class ScriptCompletion : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }
    const std::optional<QVariant> &value() const { return m_value; }

    // The first call wins; later calls are ignored.
    void finish(std::optional<QVariant> value)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_value = std::move(value);
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    std::optional<QVariant> m_value;
};

} // namespace vantrel
