#pragma once
// Feeds the work-activity store from the gateway connection: every pushed "agent" event, and
// the main session's key from each hello.

#include "VantrelKit/Async/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace vantrel {

class GatewayConnection;
class WorkActivityStore;

class WorkActivityFeed : public QObject
{
    Q_OBJECT
public:
    WorkActivityFeed(GatewayConnection &connection, WorkActivityStore &store, QObject *parent = nullptr);
    ~WorkActivityFeed() override;

private:
    QCoro::Task<void> run();

    GatewayConnection &m_connection;
    WorkActivityStore &m_store;
    CancellationToken m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vantrel
