#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace vantrel::test {

// The desktop's notification service as a test needs it: register it on a private session bus
// at "/org/freedesktop/Notifications" (ExportAllSlots) under "org.freedesktop.Notifications";
// it answers with the capabilities the test sets and keeps what it was asked to show.
class StandInNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QStringList capabilities { QStringLiteral("body") };
    QList<Shown> shown;

    // "summary|body" of each notification shown, in order.
    QStringList summariesAndBodies() const
    {
        QStringList lines;
        for (const Shown &s : shown)
            lines << s.summary + QLatin1Char('|') + s.body;
        return lines;
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &, const QVariantMap &hints, int)
    {
        shown.append({ summary, body, hints });
        return uint(shown.size());
    }
};

} // namespace vantrel::test
