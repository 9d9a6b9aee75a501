#include "Vantrel/Pairing/GatewayNodesStore.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

namespace {

struct WireNodeList
{
    std::optional<double> ts;
    QList<NodeInfo> nodes;
    VANTREL_RECORD(WireNodeList, VANTREL_FIELD("ts", ts), VANTREL_FIELD("nodes", nodes))
};

} // namespace

GatewayNodesStore::GatewayNodesStore(GatewayConnection &connection, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(
        &m_timer, &QTimer::timeout, this, [this] { runDetached(poll(), QStringLiteral("Nodes: poll the gateway")); });
}

GatewayNodesStore::~GatewayNodesStore()
{
    *m_alive = false;
}

QList<NodeInfo> GatewayNodesStore::decodeNodeList(const QByteArray &payload)
{
    protocol::DecodingError error;
    const auto wire = protocol::decodeJson<WireNodeList>(
        payload.isEmpty() ? QByteArrayView("null") : QByteArrayView(payload), &error);
    if (!wire)
        throw GatewayDecodingError(QStringLiteral("node.list"), error.description());
    return wire->nodes;
}

void GatewayNodesStore::start()
{
    if (++m_startCount != 1)
        return;
    runDetached(poll(), QStringLiteral("Nodes: poll the gateway"));
}

QCoro::Task<void> GatewayNodesStore::poll()
{
    const auto alive = m_alive;
    co_await refresh();
    // The next pass waits from the end of this one.
    if (*alive)
        m_timer.start();
}

void GatewayNodesStore::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

void GatewayNodesStore::setStatusMessage(const std::optional<QString> &message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    Q_EMIT changed();
}

void GatewayNodesStore::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT changed();
}

QCoro::Task<void> GatewayNodesStore::refresh()
{
    // One request at a time: the running one decides the outcome.
    if (m_isLoading)
        co_return;
    setStatusMessage(std::nullopt);
    setLoading(true);
    const auto alive = m_alive;
    std::optional<QList<NodeInfo>> nodes;
    std::exception_ptr failure;
    try {
        const QByteArray payload
            = co_await m_connection.request(QStringLiteral("node.list"), std::nullopt, std::optional<double>(8000));
        nodes = decodeNodeList(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    if (nodes) {
        m_nodes = std::move(*nodes);
        Q_EMIT changed();
        setLastError(std::nullopt);
        setStatusMessage(std::nullopt);
        setLoading(false);
        co_return;
    }
    if (isCancellation(failure)) {
        m_logger.debug(QStringLiteral("node.list cancelled; keeping last nodes"));
        if (m_nodes.isEmpty())
            setStatusMessage(QStringLiteral("Refreshing devices\u2026"));
        setLastError(std::nullopt);
    } else {
        const QString text = describeError(failure);
        m_logger.error(QStringLiteral("node.list failed"), { { QStringLiteral("error"), text } });
        m_nodes.clear();
        Q_EMIT changed();
        setLastError(text);
        setStatusMessage(std::nullopt);
    }
    setLoading(false);
}

} // namespace vantrel
