#pragma once
// Real speech for recognizer tests and benchmarks: espeak-ng says the words, sox makes them
// 16 kHz mono signed 16-bit raw samples (the recognizer's input format).

#include <QByteArray>
#include <QString>

namespace vantrel::test {

// The spoken text as raw samples; empty (with a message in `error`) when a tool failed.
QByteArray synthesizedSpeech(const QString &text, QString *error = nullptr);
// Room silence of the given length: faint, repeatable noise.
QByteArray silenceSamples(int milliseconds);
// Loud, repeatable white noise of the given length, samples within +-`amplitude`.
QByteArray noiseSamples(int milliseconds, int amplitude);
// The two sounds played at once (the shorter one padded with silence).
QByteArray mixedSamples(const QByteArray &a, const QByteArray &b);

} // namespace vantrel::test
