#include "ProcessRunSupport.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>

namespace vantrel::ProcessRunSupport {

QCoro::Task<QByteArray> runAndReadToEnd(QProcess &process, int timeoutMs, qint64 maxBytes)
{
    static const Logger logger = Logger::make(QStringLiteral("app"));
    QByteArray output;
    // Collect as it comes, so a chatty child never blocks on a full pipe and the cap holds.
    auto connection = QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        if (output.size() < maxBytes)
            output.append(chunk.left(maxBytes - output.size()));
    });
    const QString program = QFileInfo(process.program()).fileName();
    // Starting is a fork and exec: waiting for it is short, and it reports a missing program
    // at once rather than after a timeout.
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(10'000)) {
        QObject::disconnect(connection);
        throw ProcessStartError(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    }
    logger.debug(QStringLiteral("process started"), {{QStringLiteral("program"), program}});
    const bool finished = co_await qCoro(process).waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        co_await qCoro(process).waitForFinished(5000);
        logger.warning(QStringLiteral("process timed out"), {{QStringLiteral("program"), program}});
    }
    const QByteArray rest = process.readAllStandardOutput();
    if (output.size() < maxBytes)
        output.append(rest.left(maxBytes - output.size()));
    QObject::disconnect(connection);
    logger.debug(QStringLiteral("process exited"),
                 {{QStringLiteral("program"), program}, {QStringLiteral("status"), process.exitCode()}});
    co_return output;
}

} // namespace vantrel::ProcessRunSupport
