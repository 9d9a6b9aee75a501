#include "SSHTarget.h"

namespace vantrel {

std::optional<SSHTarget> SSHTarget::parse(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("ssh ")))
        t = t.mid(4).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t) {
        if (c.isSpace())
            return std::nullopt;
    }
    SSHTarget target;
    QString rest = t;
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString user = rest.left(at);
        if (!user.isEmpty())
            target.user = user;
        rest = rest.mid(at + 1);
    }
    QString host = rest;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        const QString after = host.mid(close + 1);
        target.host = host.mid(1, close - 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return std::nullopt;
            bool ok = false;
            target.port = after.mid(1).toInt(&ok);
            if (!ok)
                return std::nullopt;
        }
    } else {
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && host.indexOf(QLatin1Char(':')) == colon) {
            bool ok = false;
            target.port = host.mid(colon + 1).toInt(&ok);
            if (!ok)
                return std::nullopt;
            host = host.left(colon);
        }
        target.host = host;
    }
    if (target.host.isEmpty() || target.host.startsWith(QLatin1Char('-')) || target.port < 1 || target.port > 65535)
        return std::nullopt;
    if (target.user && target.user->startsWith(QLatin1Char('-')))
        return std::nullopt;
    return target;
}

} // namespace vantrel
