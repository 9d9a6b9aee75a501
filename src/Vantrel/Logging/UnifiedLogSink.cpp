#include "UnifiedLogSink.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

#ifdef VANTREL_HAVE_SYSTEMD
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

namespace vantrel {

namespace {

#ifdef VANTREL_HAVE_SYSTEMD
int journalPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::trace:
    case LogLevel::debug:
        return LOG_DEBUG;
    case LogLevel::info:
    case LogLevel::notice:
        return LOG_INFO;
    case LogLevel::warning:
        return LOG_WARNING;
    case LogLevel::error:
        return LOG_ERR;
    case LogLevel::critical:
        return LOG_CRIT;
    }
    return LOG_INFO;
}

class JournalLogSink final : public UnifiedLogSink
{
public:
    void emitRecord(LogLevel level, const QString &subsystem, const QString &category, const QString &text) override
    {
        const QByteArray message = text.toUtf8();
        const QByteArray sub = subsystem.toUtf8();
        const QByteArray cat = category.toUtf8();
        sd_journal_send("MESSAGE=%s", message.constData(), "PRIORITY=%i", journalPriority(level),
            "SYSLOG_IDENTIFIER=vantrel", "VANTREL_SUBSYSTEM=%s", sub.constData(), "VANTREL_CATEGORY=%s",
            cat.constData(), nullptr);
    }
};
#endif

} // namespace

void StandardErrorLogSink::emitRecord(
    LogLevel level, const QString &subsystem, const QString &category, const QString &text)
{
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
        + logLevelName(level) + QLatin1Char(' ') + subsystem + QLatin1Char('[') + category + QStringLiteral("] ") + text
        + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

std::shared_ptr<UnifiedLogSink> UnifiedLogSink::makeDefault()
{
#ifdef VANTREL_HAVE_SYSTEMD
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")))
        return std::make_shared<JournalLogSink>();
#endif
    return std::make_shared<StandardErrorLogSink>();
}

} // namespace vantrel
