#pragma once
// A speech recognizer for tests of the features built on one: it records what it is asked and
// reports whatever the test makes it report. (No real recognizer can be made to hear chosen
// words at chosen moments; the pocketsphinx backend has tests of its own with real audio.)

#include "SpeechRecognizer.h"

#include <QSet>

namespace vantrel {

class FakeSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;

    bool available = true;
    QString locale = QStringLiteral("en-US");
    QList<SpeechRunOptions> runs;
    QList<std::pair<quint64, QByteArray>> audio;
    QList<quint64> finished;
    QList<quint64> cancelled;
    QList<std::pair<QString, QString>> words;
    quint64 openRun = 0;

    bool isAvailable() const override { return available; }
    QString localeIdentifier() const override { return locale; }
    quint64 startRun(const SpeechRunOptions &options) override
    {
        runs.append(options);
        openRun = quint64(runs.size());
        return openRun;
    }
    void appendAudio(quint64 runId, const QByteArray &pcm) override { audio.append({ runId, pcm }); }
    void finishRun(quint64 runId) override { finished.append(runId); }
    void cancelRun(quint64 runId) override
    {
        cancelled.append(runId);
        if (runId == openRun)
            openRun = 0;
    }
    void addWord(const QString &word, const QString &pronunciation = {}) override
    {
        words.append({ word, pronunciation });
    }

    // Reports as the recognizer would, for any run id (stale ones included).
    void emitPartial(quint64 runId, const QString &text) { Q_EMIT partialResult({ runId, text, {}, false }); }
    void emitFinal(quint64 runId, const QString &text) { Q_EMIT finalResult({ runId, text, {}, true }); }
    void emitError(quint64 runId, SpeechRecognitionError::Kind kind, const QString &message)
    {
        Q_EMIT runFailed(runId, { kind, message });
    }
};

} // namespace vantrel
