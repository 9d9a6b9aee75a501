#pragma once

#include "JavaScriptEvaluator.h"

#include <QList>

#include <utility>

namespace vantrel {

// Records scripts and answers them when the test says so.
class FakeJavaScriptEvaluator : public JavaScriptEvaluator
{
public:
    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        m_scripts.append(script);
        m_pending.append(std::move(done));
    }

    const QList<QString> &scripts() const { return m_scripts; }
    qsizetype pendingCount() const { return m_pending.size(); }
    // Completes the oldest pending evaluation with the given value.
    void complete(const QVariant &value)
    {
        if (m_pending.isEmpty())
            return;
        auto done = m_pending.takeFirst();
        done(value);
    }

private:
    QList<QString> m_scripts;
    QList<std::function<void(const QVariant &)>> m_pending;
};

} // namespace vantrel
