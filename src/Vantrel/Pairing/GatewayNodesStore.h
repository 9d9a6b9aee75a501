#pragma once
// The gateway's node list for the status menu: "node.list" at the first start() and then
// 30 s after each refresh ends, plus the refreshes the menu asks for. Publishes the list, the
// last error, a status text and whether a request is running; refresh() never throws.

#include "Vantrel/Connection/NodesErrorSink.h"
#include "Vantrel/Pairing/NodesSource.h"
#include "VantrelKit/Logging/Logger.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>

namespace vantrel {

class GatewayConnection;

class GatewayNodesStore : public QObject, public NodesSource, public NodesErrorSink
{
    Q_OBJECT
public:
    explicit GatewayNodesStore(GatewayConnection &connection, int intervalMs = 30000, QObject *parent = nullptr);
    ~GatewayNodesStore() override;

    QList<NodeInfo> nodes() const override { return m_nodes; }
    std::optional<QString> lastError() const override { return m_lastError; }
    std::optional<QString> statusMessage() const override { return m_statusMessage; }
    bool isLoading() const override { return m_isLoading; }
    QCoro::Task<void> refresh() override;
    void start() override;

    // Other parts (the connection-mode coordinator, as its NodesErrorSink) set or clear the error.
    void setLastError(const std::optional<QString> &error) override;
    int startCount() const { return m_startCount; }

    // The payload of "node.list"; throws GatewayDecodingError.
    static QList<NodeInfo> decodeNodeList(const QByteArray &payload);

Q_SIGNALS:
    void changed();

private:
    void setStatusMessage(const std::optional<QString> &message);
    void setLoading(bool loading);
    QCoro::Task<void> poll();

    GatewayConnection &m_connection;
    Logger m_logger = Logger::make(QStringLiteral("nodes"));
    QTimer m_timer;
    QList<NodeInfo> m_nodes;
    std::optional<QString> m_lastError;
    std::optional<QString> m_statusMessage;
    bool m_isLoading = false;
    int m_startCount = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel
