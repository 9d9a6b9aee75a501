#include "ElevenLabsClient.h"

#include "UserDefaults.h"

#include "VantrelKit/Async/NextSignal.h"
#include "VantrelKit/Net/LoopbackHost.h"
#include "VantrelProtocol/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <cmath>

namespace vantrel {

namespace TextToSpeechValidation {

std::optional<QString> outputFormat(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(u"mp3_") || trimmed.startsWith(u"pcm_"))
        return trimmed;
    return std::nullopt;
}

std::optional<QString> language(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString normalized = value->trimmed().toLower();
    if (normalized.size() != 2)
        return std::nullopt;
    for (const QChar c : normalized) {
        if (c < u'a' || c > u'z')
            return std::nullopt;
    }
    return normalized;
}

std::optional<QString> normalize(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString normalized = value->trimmed().toLower();
    if (normalized == u"auto" || normalized == u"on" || normalized == u"off")
        return normalized;
    return std::nullopt;
}

std::optional<double> speed(std::optional<double> speed, std::optional<qint64> rateWPM)
{
    std::optional<double> value = speed;
    if (rateWPM && *rateWPM > 0)
        value = double(*rateWPM) / 175.0;
    if (!value || !(*value > 0.5 && *value < 2.0))
        return std::nullopt;
    return value;
}

std::optional<double> stability(std::optional<double> value, const std::optional<QString> &modelId)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    if (modelId && modelId->trimmed().toLower() == u"eleven_v3") {
        if (*value == 0.0 || *value == 0.5 || *value == 1.0)
            return value;
        return std::nullopt;
    }
    return unitInterval(value);
}

std::optional<double> unitInterval(std::optional<double> value)
{
    if (!value || !(*value >= 0.0 && *value <= 1.0))
        return std::nullopt;
    return value;
}

std::optional<quint32> seed(std::optional<qint64> value)
{
    if (!value || *value < 0 || *value > qint64(4294967295LL))
        return std::nullopt;
    return quint32(*value);
}

std::optional<int> latencyTier(std::optional<qint64> value)
{
    if (!value || *value < 0 || *value > 4)
        return std::nullopt;
    return int(*value);
}

std::optional<int> pcmSampleRate(const std::optional<QString> &format)
{
    if (!format)
        return std::nullopt;
    const QString lower = format->toLower();
    if (!lower.startsWith(u"pcm_"))
        return std::nullopt;
    bool ok = false;
    const int rate = lower.mid(lower.indexOf(u'_') + 1).toInt(&ok);
    if (!ok || rate <= 0)
        return std::nullopt;
    return rate;
}

} // namespace TextToSpeechValidation

namespace {

// Wakes a reader on new bytes and on the end of the reply.
class ReplyWatch : public QObject
{
    Q_OBJECT
public:
    explicit ReplyWatch(QNetworkReply *reply)
        : m_reply(reply)
    {
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::changed);
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::changed);
        // A reply goes with its network manager: a reader waiting on it wakes and finds it gone.
        connect(reply, &QObject::destroyed, this, &ReplyWatch::changed);
    }
    ~ReplyWatch() override
    {
        if (m_reply) {
            m_reply->abort();
            m_reply->deleteLater();
        }
    }
    QNetworkReply *reply() const { return m_reply; }

Q_SIGNALS:
    void changed();

private:
    QPointer<QNetworkReply> m_reply;
};

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TextToSpeechError errorOf(QNetworkReply *reply, const QByteArray &body)
{
    const int status = statusOf(reply);
    if (status >= 300) {
        // The service explains itself in {"detail": {"message": ...}} or {"detail": "..."}.
        QString detail;
        const std::optional<protocol::AnyCodable> document = protocol::Json::parse(body);
        if (const protocol::AnyCodable *json = document ? document->find(QLatin1StringView("detail")) : nullptr) {
            const protocol::AnyCodable *message = json->find(QLatin1StringView("message"));
            detail = json->stringValue().value_or(message ? message->stringValue().value_or(QString()) : QString());
        }
        QString message = QStringLiteral("speech service answered HTTP %1").arg(status);
        if (!detail.isEmpty())
            message += QStringLiteral(": ") + detail.left(200);
        return TextToSpeechError(status, message);
    }
    return TextToSpeechError(status, QStringLiteral("speech request failed: ") + reply->errorString());
}

class ReplyChunks final : public StreamingAudioChunks
{
public:
    explicit ReplyChunks(QNetworkReply *reply)
        : m_watch(std::make_unique<ReplyWatch>(reply))
    {
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        for (;;) {
            QNetworkReply *reply = m_watch->reply();
            if (!reply)
                throw TextToSpeechError(0, QStringLiteral("speech request was dropped"));
            const int status = statusOf(reply);
            if (status >= 300 || (reply->isFinished() && reply->error() != QNetworkReply::NoError)) {
                if (!reply->isFinished()) {
                    co_await NextSignal(m_watch.get(), &ReplyWatch::changed);
                    continue;
                }
                throw errorOf(reply, reply->readAll());
            }
            if (reply->bytesAvailable() > 0)
                co_return reply->readAll();
            if (reply->isFinished())
                co_return std::nullopt;
            co_await NextSignal(m_watch.get(), &ReplyWatch::changed);
        }
    }

private:
    std::unique_ptr<ReplyWatch> m_watch;
};

QUrl withPath(QUrl base, const QString &path)
{
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    base.setPath(basePath + path, QUrl::TolerantMode);
    return base;
}

} // namespace

ElevenLabsClient::ElevenLabsClient(QString apiKey, Options options, QNetworkAccessManager *network)
    : m_apiKey(std::move(apiKey))
    , m_options(std::move(options))
    , m_ownNetwork(network ? nullptr : std::make_unique<QNetworkAccessManager>())
    , m_network(network ? network : m_ownNetwork.get())
{
}

ElevenLabsClient::~ElevenLabsClient() = default;

QUrl ElevenLabsClient::configuredBaseUrl()
{
    if (const auto text = UserDefaults::standard()->string(QString::fromLatin1(baseUrlDefaultsKey))) {
        const QUrl url(text->trimmed());
        if (url.isValid() && !url.host().isEmpty())
            return url;
    }
    return QUrl(QString::fromLatin1(defaultBaseUrl));
}

bool ElevenLabsClient::isSafeBaseUrl(const QUrl &url)
{
    return LoopbackHost::mayCarrySecret(url);
}

QByteArray ElevenLabsClient::synthesisBody(const TextToSpeechRequest &request)
{
    QJsonObject body { { QStringLiteral("text"), request.text } };
    if (request.modelId)
        body.insert(QStringLiteral("model_id"), *request.modelId);
    QJsonObject settings;
    if (request.stability)
        settings.insert(QStringLiteral("stability"), *request.stability);
    if (request.similarity)
        settings.insert(QStringLiteral("similarity_boost"), *request.similarity);
    if (request.style)
        settings.insert(QStringLiteral("style"), *request.style);
    if (request.speakerBoost)
        settings.insert(QStringLiteral("use_speaker_boost"), *request.speakerBoost);
    if (request.speed)
        settings.insert(QStringLiteral("speed"), *request.speed);
    if (!settings.isEmpty())
        body.insert(QStringLiteral("voice_settings"), settings);
    if (request.seed)
        body.insert(QStringLiteral("seed"), qint64(*request.seed));
    if (request.normalize)
        body.insert(QStringLiteral("apply_text_normalization"), *request.normalize);
    if (request.language)
        body.insert(QStringLiteral("language_code"), *request.language);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QUrl ElevenLabsClient::synthesisUrl(const QString &voiceId, const TextToSpeechRequest &request) const
{
    const QString encodedVoice = QString::fromLatin1(QUrl::toPercentEncoding(voiceId));
    QUrl url
        = withPath(m_options.baseUrl, QStringLiteral("/v1/text-to-speech/") + encodedVoice + QStringLiteral("/stream"));
    QUrlQuery query;
    if (request.outputFormat)
        query.addQueryItem(QStringLiteral("output_format"), *request.outputFormat);
    if (request.latencyTier)
        query.addQueryItem(QStringLiteral("optimize_streaming_latency"), QString::number(*request.latencyTier));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

std::shared_ptr<StreamingAudioChunks> ElevenLabsClient::streamSynthesize(
    const QString &voiceId, const TextToSpeechRequest &request)
{
    if (!isSafeBaseUrl(m_options.baseUrl)) {
        // Fails on the first read, as a refused request would.
        class Refused final : public StreamingAudioChunks
        {
        public:
            QCoro::Task<std::optional<QByteArray>> next() override
            {
                throw TextToSpeechError(0, QStringLiteral("speech service address must use https"));
                co_return std::nullopt;
            }
        };
        return std::make_shared<Refused>();
    }
    QNetworkRequest http(synthesisUrl(voiceId, request));
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    http.setRawHeader("Accept",
        request.outputFormat && request.outputFormat->startsWith(u"pcm_") ? QByteArray("audio/pcm")
                                                                          : QByteArray("audio/mpeg"));
    http.setRawHeader("xi-api-key", m_apiKey.toUtf8());
    http.setTransferTimeout(m_options.requestTimeoutMs);
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return std::make_shared<ReplyChunks>(m_network->post(http, synthesisBody(request)));
}

QCoro::Task<QList<TextToSpeechVoice>> ElevenLabsClient::listVoices()
{
    if (!isSafeBaseUrl(m_options.baseUrl))
        throw TextToSpeechError(0, QStringLiteral("speech service address must use https"));
    QNetworkRequest http(withPath(m_options.baseUrl, QStringLiteral("/v1/voices")));
    http.setRawHeader("xi-api-key", m_apiKey.toUtf8());
    http.setRawHeader("Accept", "application/json");
    http.setTransferTimeout(m_options.listVoicesTimeoutMs);
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyWatch watch(m_network->get(http));
    while (watch.reply() && !watch.reply()->isFinished())
        co_await NextSignal(&watch, &ReplyWatch::changed);
    QNetworkReply *reply = watch.reply();
    if (!reply)
        throw TextToSpeechError(0, QStringLiteral("voice list request was dropped"));
    const QByteArray body = reply->readAll();
    if (statusOf(reply) >= 300 || reply->error() != QNetworkReply::NoError)
        throw errorOf(reply, body);
    const std::optional<protocol::AnyCodable> document = protocol::Json::parse(body);
    const protocol::AnyCodable *list = document ? document->find(QLatin1StringView("voices")) : nullptr;
    if (!list || !list->isArray())
        throw TextToSpeechError(statusOf(reply), QStringLiteral("voice list could not be read"));
    QList<TextToSpeechVoice> voices;
    // An entry without a usable id is passed over; a name that is not text counts as none.
    for (const protocol::AnyCodable &voice : list->asArray()) {
        const protocol::AnyCodable *idValue = voice.find(QLatin1StringView("voice_id"));
        const QString id = idValue ? idValue->stringValue().value_or(QString()).trimmed() : QString();
        if (id.isEmpty())
            continue;
        const protocol::AnyCodable *nameValue = voice.find(QLatin1StringView("name"));
        voices.append({ id, nameValue ? nameValue->stringValue() : std::nullopt });
    }
    co_return voices;
}

} // namespace vantrel

#include "ElevenLabsClient.moc"
