#include "VantrelKit/Security/GatewayTLSPinning.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace vantrel::GatewayTLSPinning {

QString normalizeFingerprint(const QString &fingerprint)
{
    static const QRegularExpression label(
        QStringLiteral("^sha-?256\\s*:?\\s*"), QRegularExpression::CaseInsensitiveOption);
    QString rest = fingerprint;
    rest.remove(label);
    rest = rest.toLower();
    QString out;
    out.reserve(rest.size());
    for (const QChar c : rest) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            out.append(c);
    }
    return out;
}

std::optional<QString> certificateFingerprint(const QSslCertificate &leaf)
{
    if (leaf.isNull())
        return std::nullopt;
    const QByteArray der = leaf.toDer();
    if (der.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

Decision decide(const GatewayTLSParams &params, const std::optional<QString> &leafFingerprint,
    const std::function<bool()> &systemTrustPasses,
    const std::function<void(const QString &, const QString &)> &recordFingerprint)
{
    const auto systemVerdict = [&] {
        if (systemTrustPasses())
            return Decision::accept;
        return params.required ? Decision::refuse : Decision::accept;
    };
    if (params.expectedFingerprint) {
        if (leafFingerprint)
            return *leafFingerprint == normalizeFingerprint(*params.expectedFingerprint) ? Decision::accept
                                                                                         : Decision::refuse;
        return systemVerdict();
    }
    if (leafFingerprint && params.allowTOFU) {
        if (params.storeKey && recordFingerprint)
            recordFingerprint(*params.storeKey, *leafFingerprint);
        return Decision::accept;
    }
    return systemVerdict();
}

} // namespace vantrel::GatewayTLSPinning
