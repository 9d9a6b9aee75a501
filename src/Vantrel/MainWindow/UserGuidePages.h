#pragma once
// The user guide's six fixed pages, and where the app notes that the guide has been seen.
// Shortcuts read as this desktop writes them (Ctrl, Alt).

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel {

struct GuidePage
{
    // A symbol name (the view maps it to an icon).
    QString icon;
    QColor iconColor;
    QString title;
    QString subtitle;
    QStringList bullets;
};

namespace UserGuidePages {

// Written true whenever the guide is shown and when "Get Started" is pressed.
inline const QString seenDefaultsKey = QStringLiteral("vantrel.userGuideSeen");
inline const QString connectServicesUrl = QStringLiteral("https://vantrel.ai/connect");
inline const QString privacyPolicyUrl = QStringLiteral("https://vantrel.ai/privacy");
inline const QString questionsAddress = QStringLiteral("support@vantrel.ai");

const QList<GuidePage> &pages();
// The page an index shows: the last one for an index past the end.
const GuidePage &page(int index);
// "Next" before the last page, "Get Started" on it.
QString buttonTitle(int index);

} // namespace UserGuidePages

} // namespace vantrel
