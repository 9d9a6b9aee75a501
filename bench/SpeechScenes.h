#pragma once
// The listening benchmarks' audio (voice wake, talk mode): a private PulseAudio daemon whose
// microphone is fed from a child process, and minutes of a quiet room with a share of speech
// (espeak-ng sentences over room noise).

#include "PulsePipeSource.h"
#include "SpeechTestAudio.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace vantrel::bench {

// Started on first use; the benchmark cannot run without it.
inline test::PulsePipeSource &childFedPulse()
{
    static test::PulsePipeSource source;
    static const bool started = [] {
        QString error;
        if (!source.start(&error))
            qFatal("%s", qPrintable(QStringLiteral("PulseAudio: ") + error));
        source.setFeedFromChildProcess(true);
        return true;
    }();
    Q_UNUSED(started)
    return source;
}

// Room noise around -50 dBFS.
inline QByteArray roomNoise(int milliseconds)
{
    const int samples = milliseconds * 16;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(int(random->bounded(200)) - 100), pcm.data() + 2 * i);
    return pcm;
}

// Mixes the room noise under speech.
inline QByteArray overNoise(const QByteArray &speech)
{
    QByteArray mixed = speech;
    const QByteArray noise = roomNoise(int(speech.size() / 32));
    for (qsizetype i = 0; i + 1 < mixed.size() && i + 1 < noise.size(); i += 2) {
        const int sum
            = qFromLittleEndian<qint16>(mixed.constData() + i) + qFromLittleEndian<qint16>(noise.constData() + i);
        qToLittleEndian<qint16>(qint16(std::clamp(sum, -32768, 32767)), mixed.data() + i);
    }
    return mixed;
}

inline const QStringList &sentences()
{
    static const QStringList list = { QStringLiteral("the weather looks fine for the weekend"),
        QStringLiteral("could you pass me the salt please"), QStringLiteral("i think the meeting starts at ten"),
        QStringLiteral("we should water the plants tonight") };
    return list;
}

inline QByteArray speech(const QString &text)
{
    QString error;
    const QByteArray pcm = test::synthesizedSpeech(text, &error);
    if (pcm.isEmpty())
        qFatal("%s", qPrintable(QStringLiteral("espeak-ng: ") + error));
    return pcm;
}

// `seconds` of audio of which `speechShare` is speech, spread evenly between stretches of room
// noise.
inline QByteArray scene(int seconds, double speechShare)
{
    const qsizetype total = qsizetype(seconds) * test::PulsePipeSource::bytesPerSecond;
    if (speechShare <= 0)
        return roomNoise(seconds * 1000);
    QByteArray pcm;
    qsizetype spoken = 0;
    int next = 0;
    while (pcm.size() < total) {
        const QByteArray words = overNoise(speech(sentences().at(next++ % sentences().size())));
        spoken += words.size();
        pcm += words;
        // Noise until the speech share is back at its target.
        const qsizetype gap = qsizetype(double(spoken) / speechShare) - pcm.size();
        if (gap > 0)
            pcm += roomNoise(int(gap / 32));
    }
    return pcm.left(total);
}

} // namespace vantrel::bench
