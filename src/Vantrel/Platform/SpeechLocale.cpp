#include "Vantrel/Platform/SpeechLocale.h"

#include <QRegularExpression>

namespace vantrel::SpeechLocale {

bool namesNoLanguage(const QString &identifier)
{
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        return true;
    const QString base = id.section(u'.', 0, 0).section(u'@', 0, 0);
    return base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX");
}

QString resolve(const QString &requested, const QString &systemName)
{
    for (const QString &candidate : { requested, systemName }) {
        if (namesNoLanguage(candidate))
            continue;
        QString id = candidate.trimmed().section(u'.', 0, 0).section(u'@', 0, 0);
        id.replace(u'_', u'-');
        return id;
    }
    return fallback;
}

QString displayName(const QString &identifier)
{
    const QLocale locale(resolve(identifier, QString()).replace(u'-', u'_'));
    if (locale.language() == QLocale::C)
        return identifier;
    const QString language = QLocale::languageToString(locale.language());
    if (locale.territory() == QLocale::AnyTerritory || !identifier.contains(QRegularExpression(QStringLiteral("[-_]"))))
        return language;
    return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}

} // namespace vantrel::SpeechLocale
