#pragma once
// The speech recognizer over pocketsphinx and Debian's US-English model.
//
// Each recognizer decodes on a thread of its own; callers on the main thread only post buffers.
// Its memory follows what its runs need (see SpeechEngine/PocketSphinxDecoders): phrase spotting
// and phrase lists decode with the acoustic model and the pronunciations of their own words (some
// 6 MiB, loaded at the first run and kept); runs of the open model load the whole dictionary and
// the language model (some 85 MiB and half a second) and release them a grace period after the
// last such run ended, so back-to-back runs reuse them.
//
// The decoding itself comes from the speech engine's plugin (SpeechEnginePlugin), loaded when
// the first recognizer is made. Without the plugin the recognizer is unavailable: every run
// fails as it would without the model.

#include "SpeechRecognizer.h"

#include <QThread>

#include <chrono>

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

    // Loads the whole model now, on the decoding thread; `loaded` reports the outcome. The open
    // model goes after the grace period unless a run takes it up.
    void preload();

    // How long the open model stays loaded after the last run that decoded with it ended.
    static constexpr std::chrono::milliseconds defaultOpenModelGrace { 5000 };
    void setOpenModelGrace(std::chrono::milliseconds grace);
    // Whether the open model (the whole dictionary and the language model) is loaded, as
    // last reported by the decoding thread.
    bool isOpenModelLoaded() const { return m_openModelLoaded; }

Q_SIGNALS:
    void loaded(bool ok);
    void openModelLoadedChanged(bool loaded);

private:
    void deliverPartial(const SpeechRecognitionResult &result);
    void deliverFinal(const SpeechRecognitionResult &result);
    void deliverFailure(quint64 runId, const SpeechRecognitionError &error);
    void deliverOpenModelLoaded(bool loaded);

    Model m_model;
    QThread m_thread;
    PocketSphinxWorker *m_worker = nullptr;
    quint64 m_lastRunId = 0;
    quint64 m_openRunId = 0;
    quint64 m_closedByFinalRunId = 0; // a failure may still follow its final result
    bool m_openModelLoaded = false;
};

} // namespace vantrel
