#include "VantrelKit/Async/CancellationToken.h"

#include <QTimer>

namespace vantrel {

void CancellationState::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

CancellationToken::CancellationToken()
    : m_state(std::make_shared<CancellationState>())
{
}

void CancellationToken::cancel() const
{
    // Keep the state alive while listeners run, even if they drop the last other copy.
    auto keep = m_state;
    keep->cancel();
}

bool CancellationToken::isCancelled() const
{
    return m_state->isCancelled();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

QMetaObject::Connection CancellationToken::onCancelled(const QObject *context, std::function<void()> callback) const
{
    if (m_state->isCancelled()) {
        callback();
        return {};
    }
    return QObject::connect(
        m_state.get(), &CancellationState::cancelled, context, std::move(callback), Qt::SingleShotConnection);
}

CancellationToken CancellationToken::child() const
{
    CancellationToken result;
    if (isCancelled()) {
        result.cancel();
        return result;
    }
    // The child's state listens to the parent's; the connection dies with the child's state.
    std::weak_ptr<CancellationState> weakChild = result.m_state;
    QObject::connect(m_state.get(), &CancellationState::cancelled, result.m_state.get(), [weakChild] {
        if (auto child = weakChild.lock())
            child->cancel();
    });
    return result;
}

} // namespace vantrel
