#pragma once
// The browser sign-in that the app started and waits for. Each start mints a random state
// (32 bytes from libsodium, base64url) that travels in the sign-in page address and must come
// back with the callback; only the latest start is pending. A callback is accepted only with
// the pending state, compared in constant time, and accepting it consumes the attempt, so a
// callback can neither be forged by another page nor replayed. Main thread only.

#include <QString>

#include <optional>

namespace vantrel {

class SignInAttempts
{
public:
    SignInAttempts();
    ~SignInAttempts();

    static SignInAttempts &shared();

    // Starts a new attempt (a previous one is dropped) and returns its state.
    QString begin();
    // True when `state` is the pending attempt's; the attempt is consumed then.
    bool consume(const QString &state);
    void cancel();
    bool hasPending() const { return m_pending.has_value(); }

private:
    std::optional<QByteArray> m_pending;
};

} // namespace vantrel
