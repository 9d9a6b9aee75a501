#pragma once
// The deep-link key as the Debug tab shows it: loaded from the deep-link handler, hidden but
// for its last characters until the user reveals it, and a sample link that carries it.
//
// Main thread only.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace vantrel {

class DebugDeepLinkKey : public QObject
{
    Q_OBJECT
public:
    explicit DebugDeepLinkKey(std::function<QCoro::Task<QString>()> loadKey, QObject *parent = nullptr);

    // "vantrel://agent?message=Hello%20from%20deep%20link&key=<key>".
    static QString sampleDeepLink(const QString &key);
    // The key hidden but for its last four characters.
    static QString maskedKey(const QString &key);

    QCoro::Task<void> loadDeepLinkKey();
    const QString &deepLinkKey() const { return m_deepLinkKey; }
    bool deepLinkKeyRevealed() const { return m_keyRevealed; }
    void setDeepLinkKeyRevealed(bool revealed);

Q_SIGNALS:
    void changed();

private:
    std::function<QCoro::Task<QString>()> m_loadKey;
    QString m_deepLinkKey;
    bool m_keyRevealed = false;
};

} // namespace vantrel
