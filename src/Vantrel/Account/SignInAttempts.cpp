#include "Vantrel/Account/SignInAttempts.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <sodium.h>

namespace vantrel {

SignInAttempts::SignInAttempts()
{
    if (sodium_init() < 0)
        qFatal("libsodium could not start");
}

SignInAttempts::~SignInAttempts() = default;

SignInAttempts &SignInAttempts::shared()
{
    return SharedInstance<SignInAttempts>::get();
}

QString SignInAttempts::begin()
{
    QByteArray bytes(32, '\0');
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    const QByteArray state = bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    m_pending = state;
    return QString::fromLatin1(state);
}

bool SignInAttempts::consume(const QString &state)
{
    if (!m_pending)
        return false;
    const QByteArray given = state.toUtf8();
    const QByteArray &expected = *m_pending;
    if (given.size() != expected.size())
        return false;
    if (sodium_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
        return false;
    m_pending.reset();
    return true;
}

void SignInAttempts::cancel()
{
    m_pending.reset();
}

} // namespace vantrel
