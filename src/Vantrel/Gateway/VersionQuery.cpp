#include "Vantrel/Gateway/VersionQuery.h"

#include "Vantrel/Platform/ProcessRunner.h"

#include <QStringDecoder>

namespace vantrel::VersionQuery {

QCoro::Task<VersionQueryAnswer> run(
    const ToolContext &context, QString program, QString pathEnv, Logger logger, QString label)
{
    ProcessSpec spec;
    spec.program = program;
    spec.arguments = { QStringLiteral("--version") };
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), pathEnv);
    spec.environment = environment;
    spec.timeout = context.versionQueryTimeout;
    spec.mergeOutput = true;
    spec.outputCap = 64 * 1024;
    const ProcessOutcome outcome = co_await context.processRunner().run(spec);
    const QString what = label + QStringLiteral(" --version ");
    const QString ms = QString::number(outcome.elapsed.count());
    switch (outcome.status) {
    case ProcessOutcome::Status::failedToStart:
        logger.error(what + QStringLiteral("failed (") + ms + QStringLiteral("ms) bin=") + program
            + QStringLiteral(" err=") + outcome.errorString);
        co_return VersionQueryAnswer {};
    case ProcessOutcome::Status::timedOut:
        logger.error(what + QStringLiteral("timed out (") + ms + QStringLiteral("ms) bin=") + program);
        co_return VersionQueryAnswer { std::nullopt, true };
    case ProcessOutcome::Status::exited:
        break;
    }
    if (outcome.elapsed.count() <= 500)
        logger.debug(what + QStringLiteral("ok (") + ms + QStringLiteral("ms) bin=") + program);
    else
        logger.warning(what + QStringLiteral("slow (") + ms + QStringLiteral("ms) bin=") + program);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(outcome.standardOutput);
    if (decoder.hasError())
        co_return VersionQueryAnswer {};
    co_return VersionQueryAnswer { text.trimmed(), false };
}

} // namespace vantrel::VersionQuery
