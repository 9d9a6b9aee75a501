#include "SpeechTestAudio.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

namespace vantrel::test {

namespace {

bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError())
                + process.errorString();
        return false;
    }
    return true;
}

} // namespace

QByteArray synthesizedSpeech(const QString &text, QString *error)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    if (!run(QStringLiteral("espeak-ng"),
            { QStringLiteral("-w"), wav, QStringLiteral("-s"), QStringLiteral("150"), text }, error))
        return {};
    if (!run(QStringLiteral("sox"),
            { wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                QStringLiteral("-t"), QStringLiteral("raw"), raw },
            error))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return file.readAll();
}

QByteArray noiseSamples(int milliseconds, int amplitude)
{
    QByteArray out(qsizetype(milliseconds) * 16 * 2, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < out.size(); i += 2) {
        state = state * 1664525u + 1013904223u;
        const auto sample = qint16(int((state >> 16) % quint32(2 * amplitude + 1)) - amplitude);
        qToLittleEndian(sample, out.data() + i);
    }
    return out;
}

QByteArray mixedSamples(const QByteArray &a, const QByteArray &b)
{
    QByteArray out(std::max(a.size(), b.size()), '\0');
    const auto at = [](const QByteArray &pcm, qsizetype i) {
        return i + 1 < pcm.size() ? int(qFromLittleEndian<qint16>(pcm.constData() + i)) : 0;
    };
    for (qsizetype i = 0; i + 1 < out.size(); i += 2)
        qToLittleEndian(qint16(std::clamp(at(a, i) + at(b, i), -32768, 32767)), out.data() + i);
    return out;
}

QByteArray silenceSamples(int milliseconds)
{
    // A quiet room rather than digital zeros: faint noise of a few steps, the same every time.
    return noiseSamples(milliseconds, 4);
}

} // namespace vantrel::test
