#include "DebugDeepLinkKey.h"

#include <QPointer>
#include <QUrl>

namespace vantrel {

using namespace Qt::StringLiterals;

DebugDeepLinkKey::DebugDeepLinkKey(std::function<QCoro::Task<QString>()> loadKey, QObject *parent)
    : QObject(parent)
    , m_loadKey(std::move(loadKey))
{
}

QString DebugDeepLinkKey::sampleDeepLink(const QString &key)
{
    const QString message = QString::fromLatin1(QUrl::toPercentEncoding(u"Hello from deep link"_s));
    return u"vantrel://agent?message="_s + message + u"&key="_s + key;
}

QString DebugDeepLinkKey::maskedKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    const qsizetype shown = std::min<qsizetype>(4, key.size() / 4);
    return QString(key.size() - shown, QChar(0x2022)) + key.right(shown);
}

QCoro::Task<void> DebugDeepLinkKey::loadDeepLinkKey()
{
    QPointer<DebugDeepLinkKey> self(this);
    const QString key = co_await m_loadKey();
    if (!self)
        co_return;
    m_deepLinkKey = key;
    Q_EMIT changed();
}

void DebugDeepLinkKey::setDeepLinkKeyRevealed(bool revealed)
{
    m_keyRevealed = revealed;
    Q_EMIT changed();
}

} // namespace vantrel
