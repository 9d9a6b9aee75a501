#pragma once
// What the status menu reads of the app's state and connection, behind one small interface
// so that the menu logic runs against a fake in tests. The app implements it over AppState,
// the control channel and the gateway connectivity coordinator.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

enum class MenuConnectionMode { unconfigured, local, cloud, remote };
enum class MenuRemoteTransport { ssh, direct };

struct ControlChannelState
{
    enum class Kind { disconnected, connecting, connected, degraded };
    Kind kind = Kind::disconnected;
    QString reason; // for degraded

    bool isConnected() const { return kind == Kind::connected; }
    friend bool operator==(const ControlChannelState &, const ControlChannelState &) = default;
};

class StatusMenuEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ControlChannelState channelState() const = 0;
    virtual QString mainSessionKey() const = 0;
    virtual MenuConnectionMode connectionMode() const = 0;
    virtual MenuRemoteTransport remoteTransport() const = 0;
    virtual QString remoteUrl() const = 0;
    virtual QString remoteTarget() const = 0;
    virtual bool debugPaneEnabled() const = 0;
    virtual std::optional<QString> localEndpointHostLabel() const = 0;
    virtual int gatewayPort() const = 0;
    virtual QDateTime now() const = 0;
    virtual void copyToClipboard(const QString &text) = 0;

Q_SIGNALS:
    void channelStateChanged();
};

} // namespace vantrel
