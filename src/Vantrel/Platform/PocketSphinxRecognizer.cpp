#include "PocketSphinxRecognizer.h"

#include "PocketSphinxWorker.h"
#include "SpeechEnginePlugin.h"

#include <QFileInfo>
#include <QPointer>

namespace vantrel {

PocketSphinxRecognizer::Model PocketSphinxRecognizer::defaultModel()
{
    const QString root = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");
    return { root + QStringLiteral("en-us"), root + QStringLiteral("en-us.lm.bin"),
        root + QStringLiteral("cmudict-en-us.dict"), QStringLiteral("en-US") };
}

std::optional<PocketSphinxRecognizer::Model> PocketSphinxRecognizer::modelForLocale(const QString &localeIdentifier)
{
    QString id = localeIdentifier.trimmed();
    id.replace(u'_', u'-');
    const QStringList parts = id.split(u'-');
    if (parts.value(0).compare(QLatin1String("en"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // Only the US model is packaged; other English regions use it too.
    return defaultModel();
}

PocketSphinxRecognizer::PocketSphinxRecognizer(Model model, QObject *parent)
    : SpeechRecognizer(parent)
    , m_model(std::move(model))
{
    qRegisterMetaType<SpeechRecognitionResult>();
    qRegisterMetaType<SpeechRecognitionError>();
    m_thread.setObjectName(QStringLiteral("Speech"));
    QPointer<PocketSphinxRecognizer> self(this);
    const auto post = [self](std::function<void(PocketSphinxRecognizer &)> deliver) {
        // Runs on the decoding thread; the delivery runs on the recognizer's thread. The worker
        // is gone before the recognizer, and posted deliveries die with their context.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, deliver = std::move(deliver)] {
                if (self)
                    deliver(*self);
            },
            Qt::QueuedConnection);
    };
    PocketSphinxWorker::Reports reports;
    reports.loaded = [post](bool ok) { post([ok](PocketSphinxRecognizer &r) { Q_EMIT r.loaded(ok); }); };
    reports.openModelLoaded
        = [post](bool loaded) { post([loaded](PocketSphinxRecognizer &r) { r.deliverOpenModelLoaded(loaded); }); };
    reports.partialResult = [post](const SpeechRecognitionResult &result) {
        post([result](PocketSphinxRecognizer &r) { r.deliverPartial(result); });
    };
    reports.finalResult = [post](const SpeechRecognitionResult &result) {
        post([result](PocketSphinxRecognizer &r) { r.deliverFinal(result); });
    };
    reports.runFailed = [post](quint64 runId, const SpeechRecognitionError &error) {
        post([runId, error](PocketSphinxRecognizer &r) { r.deliverFailure(runId, error); });
    };
    m_worker = SpeechEnginePlugin::makeWorker(m_model, std::move(reports));
    if (!m_worker)
        return; // unavailable: runs fail as they would without the model
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    m_thread.quit();
    m_thread.wait();
}

bool PocketSphinxRecognizer::isAvailable() const
{
    if (!m_worker)
        return false;
    const auto readable = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() && info.isReadable();
    };
    return readable(m_model.acousticModel + QStringLiteral("/mdef")) && readable(m_model.languageModel)
        && readable(m_model.dictionary);
}

QString PocketSphinxRecognizer::localeIdentifier() const
{
    return m_model.locale;
}

quint64 PocketSphinxRecognizer::startRun(const SpeechRunOptions &options)
{
    const quint64 runId = ++m_lastRunId;
    m_openRunId = runId;
    m_closedByFinalRunId = 0;
    if (!m_worker) {
        QMetaObject::invokeMethod(
            this,
            [this, runId] {
                deliverFailure(runId,
                    { SpeechRecognitionError::Kind::Unavailable, QStringLiteral("The speech model is not available") });
            },
            Qt::QueuedConnection);
        return runId;
    }
    QMetaObject::invokeMethod(m_worker, [w = m_worker, runId, options] { w->start(runId, options); });
    return runId;
}

void PocketSphinxRecognizer::appendAudio(quint64 runId, const QByteArray &pcm)
{
    if (!m_worker || runId == 0 || runId != m_openRunId)
        return;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, runId, pcm] { w->audio(runId, pcm); });
}

void PocketSphinxRecognizer::finishRun(quint64 runId)
{
    if (!m_worker || runId == 0 || runId != m_openRunId)
        return;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, runId] { w->finish(runId, false); });
}

void PocketSphinxRecognizer::cancelRun(quint64 runId)
{
    if (runId != 0 && runId == m_closedByFinalRunId)
        m_closedByFinalRunId = 0;
    if (runId == 0 || runId != m_openRunId)
        return;
    m_openRunId = 0;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, runId] { w->cancel(runId); });
}

void PocketSphinxRecognizer::addWord(const QString &word, const QString &pronunciation)
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, word, pronunciation] { w->addWord(word, pronunciation); });
}

void PocketSphinxRecognizer::preload()
{
    if (!m_worker) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT loaded(false); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->preload(); });
}

void PocketSphinxRecognizer::setOpenModelGrace(std::chrono::milliseconds grace)
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, grace] { w->setOpenModelGrace(grace); });
}

void PocketSphinxRecognizer::deliverOpenModelLoaded(bool loaded)
{
    if (loaded == m_openModelLoaded)
        return;
    m_openModelLoaded = loaded;
    Q_EMIT openModelLoadedChanged(loaded);
}

void PocketSphinxRecognizer::deliverPartial(const SpeechRecognitionResult &result)
{
    if (result.runId != 0 && result.runId == m_openRunId)
        Q_EMIT partialResult(result);
}

void PocketSphinxRecognizer::deliverFinal(const SpeechRecognitionResult &result)
{
    if (result.runId == 0 || result.runId != m_openRunId)
        return;
    m_openRunId = 0;
    m_closedByFinalRunId = result.runId;
    Q_EMIT finalResult(result);
}

void PocketSphinxRecognizer::deliverFailure(quint64 runId, const SpeechRecognitionError &error)
{
    // A failure may follow the run's final result (the silence limit): the run is closed by then.
    if (runId == 0)
        return;
    if (runId == m_openRunId)
        m_openRunId = 0;
    else if (runId == m_closedByFinalRunId)
        m_closedByFinalRunId = 0;
    else
        return;
    Q_EMIT runFailed(runId, error);
}

} // namespace vantrel
