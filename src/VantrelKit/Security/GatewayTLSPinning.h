#pragma once
// Certificate pinning for secure gateway connections: a pinned SHA-256 fingerprint of the
// leaf certificate when one is expected, else trust on first use (recording what it sees),
// else the system's trust evaluation, enforced only when required.

#include <QSslCertificate>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

struct GatewayTLSParams
{
    bool required = false;
    std::optional<QString> expectedFingerprint;
    bool allowTOFU = false;
    std::optional<QString> storeKey;
};

namespace GatewayTLSPinning {

// Drops a leading "sha256:" / "SHA-256" label, lower-cases, keeps only hexadecimal digits.
QString normalizeFingerprint(const QString &fingerprint);
// SHA-256 of the certificate's DER bytes as 64 lower-case hex digits; nothing for a null one.
std::optional<QString> certificateFingerprint(const QSslCertificate &leaf);

enum class Decision { accept, refuse };

// The decision for one server certificate. `systemTrustPasses` is asked only when the rules
// need the system's verdict; `recordFingerprint` is called for a first use with a store key.
Decision decide(const GatewayTLSParams &params, const std::optional<QString> &leafFingerprint,
    const std::function<bool()> &systemTrustPasses,
    const std::function<void(const QString &key, const QString &fingerprint)> &recordFingerprint);

} // namespace GatewayTLSPinning
} // namespace vantrel
