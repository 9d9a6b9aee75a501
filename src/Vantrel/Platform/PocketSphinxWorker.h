#pragma once
// The decoding half of PocketSphinxRecognizer. It is made by the speech engine's plugin
// (SpeechEnginePlugin), so pocketsphinx and the BLAS, LAPACK and Fortran runtime it pulls in are
// mapped only once a recognizer is made, not into every run of the app.
//
// It lives on the recognizer's decoding thread and is only called there; it reports through
// the functions it was made with, from that thread. It knows nothing of the recognizer, so no
// code of the plugin calls into the executable except through these functions.

#include "SpeechRecognizer.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace vantrel {

class PocketSphinxWorker : public QObject
{
public:
    struct Reports
    {
        std::function<void(bool ok)> loaded;
        std::function<void(bool loaded)> openModelLoaded;
        std::function<void(const SpeechRecognitionResult &)> partialResult;
        std::function<void(const SpeechRecognitionResult &)> finalResult;
        std::function<void(quint64 runId, const SpeechRecognitionError &)> runFailed;
    };

    // Loads the whole model, then reports `loaded`.
    virtual void preload() = 0;
    virtual void addWord(const QString &word, const QString &phones) = 0;
    virtual void setOpenModelGrace(std::chrono::milliseconds grace) = 0;
    virtual void start(quint64 runId, const SpeechRunOptions &options) = 0;
    virtual void audio(quint64 runId, const QByteArray &pcm) = 0;
    // `silence`: the run's silence limit ended it, rather than its caller.
    virtual void finish(quint64 runId, bool silence) = 0;
    virtual void cancel(quint64 runId) = 0;
};

} // namespace vantrel
