#include "PlatformLabelFormatter.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantrel::PlatformLabelFormatter {

Parsed parse(const QString &raw)
{
    const QString t = raw.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const QStringList pieces = t.split(blanks, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    Parsed p;
    p.prefix = pieces.at(0).toLower();
    if (pieces.size() > 1)
        p.version = pieces.at(1);
    return p;
}

std::optional<QString> pretty(const QString &raw)
{
    const Parsed p = parse(raw);
    if (p.prefix.isEmpty())
        return std::nullopt;
    QString name;
    if (p.prefix == QLatin1String("macos"))
        name = QStringLiteral("macOS");
    else if (p.prefix == QLatin1String("ios"))
        name = QStringLiteral("iOS");
    else if (p.prefix == QLatin1String("ipados"))
        name = QStringLiteral("iPadOS");
    else if (p.prefix == QLatin1String("tvos"))
        name = QStringLiteral("tvOS");
    else if (p.prefix == QLatin1String("watchos"))
        name = QStringLiteral("watchOS");
    else
        name = p.prefix.left(1).toUpper() + p.prefix.mid(1);
    if (!p.version || p.version->isEmpty())
        return name;
    const QStringList parts = p.version->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        return name + QLatin1Char(' ') + parts.at(0) + QLatin1Char('.') + parts.at(1);
    return name + QLatin1Char(' ') + *p.version;
}

} // namespace vantrel::PlatformLabelFormatter
