#pragma once
// Announces the development gateway on the local network through the DNS-SD API (Avahi's
// compatibility layer), with the TXT keys the app reads, so the app's gateway picker finds it.
// Opt-in (`vantrel-devgateway --announce`, `make run ANNOUNCE=1`).

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace vantrel::devgateway {

class DevGatewayAnnouncer : public QObject
{
    Q_OBJECT
public:
    explicit DevGatewayAnnouncer(QObject *parent = nullptr);
    ~DevGatewayAnnouncer() override;

    // Registers "<name>" of type "_vantrel-gw._tcp" on `port`; false with errorString() when
    // the daemon refuses or is not running.
    bool announce(const QString &name, quint16 port);
    QString errorString() const { return m_error; }

private:
    struct Ref;
    std::unique_ptr<Ref> m_ref;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_error;
};

} // namespace vantrel::devgateway
