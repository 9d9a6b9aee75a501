#pragma once
// The app's one view of the gateway's health: it asks "health" every 60 s (only when its loop
// is switched on: the app does, tests do not) and whenever a caller asks, keeps the last
// decoded report, the time of the last success and the text of the last failure, and derives
// the four-way state and the texts of the status menu, the settings and the debug tab.
//
// The link channel is the first channel in the report's order that is linked, else the first
// that reports its link state at all; the texts speak of its login and its last probe.
//
// Main thread only. A refresh while another waits returns at once. A failed periodic refresh
// keeps the last report; a failed on-demand refresh drops it; neither touches lastSuccess.

#include "Vantrel/Gateway/HealthSnapshot.h"
#include "Vantrel/Health/HealthState.h"
#include "Vantrel/Support/TaskHandle.h"
#include "VantrelKit/Logging/Logger.h"

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class HealthStore : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The "health" request with a limit in seconds; the payload bytes, or it throws an
        // error whose what() is the user-facing text. Unset: the shared control channel.
        std::function<QCoro::Task<QByteArray>(double timeoutSeconds)> health;
        // Unset: the system clock.
        std::function<QDateTime()> now;
        // "host:port" of the resolved local endpoint; unset or none: 127.0.0.1 and the port.
        std::function<std::optional<QString>()> localEndpointHostLabel;
        // Unset: the configured local gateway port.
        std::function<int()> gatewayPort;
        // The app switches the polling loop on; tests leave it off and refresh by hand.
        bool pollingLoop = false;
        std::chrono::milliseconds refreshInterval { 60000 };
    };

    explicit HealthStore(Dependencies dependencies, QObject *parent = nullptr);
    ~HealthStore() override;

    // The installed instance (see SharedInstance); absent before the app made one.
    static HealthStore *current();

    // Starts the polling loop unless it runs (or the loop is switched off).
    void start();
    // One "health" request. Never throws. onDemand: a failure drops the kept report.
    QCoro::Task<void> refresh(bool onDemand);

    const std::optional<HealthSnapshot> &snapshot() const { return m_snapshot; }
    const std::optional<QDateTime> &lastSuccess() const { return m_lastSuccess; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool isRefreshing() const { return m_isRefreshing; }

    HealthState state() const;
    QString summaryLine() const;
    std::optional<QString> detailLine() const;
    std::optional<QString> degradedSummary() const;
    static QString describeFailure(const HealthSnapshot &snapshot, const std::optional<QString> &fallback);

    // The channel whose login the texts speak of.
    struct LinkChannel
    {
        QString id;
        HealthSnapshot::ChannelSummary summary;
    };
    static std::optional<LinkChannel> resolveLinkChannel(const HealthSnapshot &snapshot);
    static QString describeProbeFailure(const HealthSnapshot::ChannelSummary::Probe &probe);

Q_SIGNALS:
    // Any of snapshot, lastSuccess, lastError or isRefreshing changed.
    void changed();

private:
    QCoro::Task<QByteArray> requestHealth(double timeoutSeconds);
    QDateTime now() const;
    void setRefreshing(bool refreshing);

    Dependencies m_deps;
    std::optional<HealthSnapshot> m_snapshot;
    std::optional<QDateTime> m_lastSuccess;
    std::optional<QString> m_lastError;
    bool m_isRefreshing = false;
    TaskSlot m_loopTask;
    Logger m_logger = Logger::make(QStringLiteral("health"));
};

} // namespace vantrel
