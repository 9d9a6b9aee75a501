#pragma once
// The speech recognizer over pocketsphinx and Debian's US-English model.
//
// The decoder is loaded once, on the recognizer's own thread at the first run (or at
// preload()), and reused by every later run: a load takes about half a second and some 100 MB.
// Decoding runs on that thread too; callers on the main thread only post buffers.

#include "SpeechRecognizer.h"

#include <QThread>

namespace vantrel {

class PocketSphinxWorker;

class PocketSphinxRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    struct Model
    {
        QString acousticModel; // folder of the acoustic model
        QString languageModel; // the open dictation model
        QString dictionary;
        QString locale;
    };
    // Debian's pocketsphinx-en-us.
    static Model defaultModel();
    // The model for a locale identifier ("en-US", "en_US", "en"); none for other languages.
    static std::optional<Model> modelForLocale(const QString &localeIdentifier);

    explicit PocketSphinxRecognizer(Model model = defaultModel(), QObject *parent = nullptr);
    ~PocketSphinxRecognizer() override;

    bool isAvailable() const override;
    QString localeIdentifier() const override;
    quint64 startRun(const SpeechRunOptions &options) override;
    void appendAudio(quint64 runId, const QByteArray &pcm) override;
    void finishRun(quint64 runId) override;
    void cancelRun(quint64 runId) override;
    void addWord(const QString &word, const QString &pronunciation = {}) override;

    // Loads the decoder now, on the decoding thread; `loaded` reports the outcome.
    void preload();

Q_SIGNALS:
    void loaded(bool ok);

private:
    friend class PocketSphinxWorker;

    void deliverPartial(const SpeechRecognitionResult &result);
    void deliverFinal(const SpeechRecognitionResult &result);
    void deliverFailure(quint64 runId, const SpeechRecognitionError &error);

    Model m_model;
    QThread m_thread;
    PocketSphinxWorker *m_worker = nullptr;
    quint64 m_lastRunId = 0;
    quint64 m_openRunId = 0;
    quint64 m_closedByFinalRunId = 0; // a failure may still follow its final result
};

} // namespace vantrel
