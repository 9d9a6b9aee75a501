#include "Vantrel/Gateway/ShellExecutor.h"

#include "Vantrel/Platform/ProcessRunner.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace vantrel::ShellExecutor {

namespace {

// Invalid UTF-8 reads as empty, as callers compare texts and must not see replacement marks.
QString decodeStrict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

// Drops the start of a multi-byte character that the output cap cut off at the end, so the
// bytes that were kept still decode.
QByteArray toCharacterBoundary(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    // The last character's lead byte is at most four bytes back.
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, size); ++back) {
        const uchar byte = uchar(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? bytes.left(size - back) : bytes;
    }
    return bytes;
}

// A stream the cap cut keeps the whole characters that fit and says that it was cut.
QString streamText(const QByteArray &bytes, bool truncated, qint64 cap)
{
    if (!truncated)
        return decodeStrict(bytes);
    return decodeStrict(toCharacterBoundary(bytes)) + QStringLiteral("\n[output truncated: more than ")
        + QString::number(cap) + QStringLiteral(" bytes]");
}

// A limit that is absent, not positive or not a number means none; one beyond decades too.
std::optional<std::chrono::milliseconds> effectiveLimit(std::optional<double> timeout)
{
    if (!timeout || !std::isfinite(*timeout) || *timeout <= 0)
        return std::nullopt;
    const double ms = std::ceil(*timeout * 1000.0);
    if (ms > 1e12)
        return std::nullopt;
    return std::chrono::milliseconds(qint64(ms));
}

} // namespace

QCoro::Task<ShellResult> runDetailed(QStringList command, std::optional<QString> cwd,
    std::optional<QMap<QString, QString>> env, std::optional<double> timeout, Options options)
{
    ShellResult result;
    if (command.isEmpty()) {
        result.errorMessage = QStringLiteral("empty command");
        co_return result;
    }

    ProcessSpec spec = childSpec(command, cwd, env, options.exactEnvironment);
    spec.timeout = effectiveLimit(timeout);
    spec.killGrace = options.killGrace;
    spec.outputCap = options.outputCap;

    ProcessRunner &runner = options.runner ? *options.runner : ProcessRunner::system();
    const ProcessOutcome outcome = co_await runner.run(std::move(spec));

    switch (outcome.status) {
    case ProcessOutcome::Status::failedToStart:
        result.errorMessage = QStringLiteral("failed to start: ") + outcome.errorString;
        co_return result;
    case ProcessOutcome::Status::timedOut:
        result.timedOut = true;
        result.errorMessage = QStringLiteral("timeout");
        co_return result;
    case ProcessOutcome::Status::exited:
        break;
    }
    result.stdoutText = streamText(outcome.standardOutput, outcome.standardOutputTruncated, options.outputCap);
    result.stderrText = streamText(outcome.standardError, outcome.standardErrorTruncated, options.outputCap);
    result.exitCode = outcome.exitCode;
    result.success = outcome.exitCode == 0 && !outcome.signaled;
    if (!result.success)
        result.errorMessage = QStringLiteral("exit ") + QString::number(outcome.exitCode);
    co_return result;
}

ipc::Response toResponse(const ShellResult &result)
{
    ipc::Response response;
    response.ok = result.success;
    response.message = result.errorMessage;
    const QString &text = result.stdoutText.isEmpty() ? result.stderrText : result.stdoutText;
    if (!text.isEmpty())
        response.payload = text.toUtf8();
    return response;
}

QCoro::Task<ipc::Response> run(QStringList command, std::optional<QString> cwd,
    std::optional<QMap<QString, QString>> env, std::optional<double> timeout, Options options)
{
    const ShellResult result
        = co_await runDetailed(std::move(command), std::move(cwd), std::move(env), timeout, options);
    co_return toResponse(result);
}

} // namespace vantrel::ShellExecutor
