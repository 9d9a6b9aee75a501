#pragma once
// Fakes of the services the status menu reads, for tests.

#include "Vantrel/StatusItem/MenuContent.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"

#include <QCoroSignal>

#include <deque>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace vantrel::test {

// Holds a fake load until released or cancelled.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool held = false;
    void release() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

inline QCoro::Task<void> waitAtGate(Gate &gate, CancellationToken token)
{
    if (!gate.held || token.isCancelled()) {
        token.throwIfCancelled();
        co_return;
    }
    // Each waiter has its own one-shot signal, so that a shared gate opening twice never
    // resumes a waiter twice.
    Gate own;
    bool fired = false;
    auto fire = [&] {
        if (!fired) {
            fired = true;
            own.release();
        }
    };
    QObject::connect(&gate, &Gate::opened, &own, fire);
    token.onCancelled(&own, fire);
    co_await qCoro(&own, &Gate::opened);
    token.throwIfCancelled();
}

class FakeEnvironment : public StatusMenuEnvironment
{
public:
    ControlChannelState state { ControlChannelState::Kind::connected, {} };
    QString mainKey = QStringLiteral("main");
    MenuConnectionMode mode = MenuConnectionMode::local;
    MenuRemoteTransport transport = MenuRemoteTransport::ssh;
    QString url;
    QString target;
    bool debugPane = false;
    std::optional<QString> endpointLabel;
    int port = 18789;
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);
    QStringList copied;

    void setState(ControlChannelState::Kind kind, QString reason = {})
    {
        state = { kind, std::move(reason) };
        Q_EMIT channelStateChanged();
    }
    ControlChannelState channelState() const override { return state; }
    QString mainSessionKey() const override { return mainKey; }
    MenuConnectionMode connectionMode() const override { return mode; }
    MenuRemoteTransport remoteTransport() const override { return transport; }
    QString remoteUrl() const override { return url; }
    QString remoteTarget() const override { return target; }
    bool debugPaneEnabled() const override { return debugPane; }
    std::optional<QString> localEndpointHostLabel() const override { return endpointLabel; }
    int gatewayPort() const override { return port; }
    QDateTime now() const override { return clock; }
    void copyToClipboard(const QString &text) override { copied << text; }
};

class FakeSessions : public SessionListLoading
{
public:
    int calls = 0;
    std::optional<SessionStoreSnapshot> next;
    std::optional<SessionLoadError> error;
    Gate gate;
    QCoro::Task<SessionStoreSnapshot> loadSnapshot(
        std::optional<int>, std::optional<int> limit, bool, bool, CancellationToken token) override
    {
        ++calls;
        lastLimit = limit;
        co_await waitAtGate(gate, token);
        if (error)
            throw *error;
        co_return next.value_or(SessionStoreSnapshot {});
    }
    std::optional<int> lastLimit;
};

class FakeUsage : public UsageLoading
{
public:
    int usageCalls = 0;
    int costCalls = 0;
    std::optional<GatewayUsageSummary> usage;
    std::optional<GatewayCostUsageSummary> cost;
    QString costError;
    QCoro::Task<GatewayUsageSummary> loadUsageSummary(CancellationToken) override
    {
        ++usageCalls;
        if (!usage)
            throw std::runtime_error("no usage");
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        co_return GatewayUsageSummary(*usage);
    }
    QCoro::Task<GatewayCostUsageSummary> loadCostSummary(CancellationToken) override
    {
        ++costCalls;
        if (!cost)
            throw std::runtime_error(costError.toStdString());
        co_return GatewayCostUsageSummary(*cost);
    }
};

class FakeNodes : public NodesSource
{
public:
    QList<NodeInfo> list;
    std::optional<QString> error;
    std::optional<QString> status;
    bool loading = false;
    int refreshes = 0;
    int starts = 0;
    QList<NodeInfo> nodes() const override { return list; }
    std::optional<QString> lastError() const override { return error; }
    std::optional<QString> statusMessage() const override { return status; }
    bool isLoading() const override { return loading; }
    QCoro::Task<void> refresh() override
    {
        ++refreshes;
        co_return;
    }
    void start() override { ++starts; }
};

class FakePreviews : public SessionPreviewLoading
{
public:
    Gate gate;
    int loads = 0;
    QList<QList<QString>> prewarmed;
    QCoro::Task<SessionMenuPreviewSnapshot> load(QString, int, CancellationToken token) override
    {
        ++loads;
        try {
            co_await waitAtGate(gate, token);
        } catch (const CancelledError &) {
        }
        SessionMenuPreviewSnapshot s;
        s.status = SessionMenuPreviewSnapshot::Status::ready;
        s.items = { { QStringLiteral("1"), QStringLiteral("user"), QStringLiteral("hello") } };
        co_return s;
    }
    QCoro::Task<void> prewarm(QList<QString> keys, int, CancellationToken) override
    {
        prewarmed << keys;
        co_return;
    }
};

class FakeCommands : public SessionCommands
{
public:
    QStringList calls;
    bool fail = false;
    QCoro::Task<void> patchSession(
        QString key, std::optional<QString> thinking, std::optional<QString> verbose) override
    {
        calls << QStringLiteral("patch %1 thinking=%2 verbose=%3")
                     .arg(key, thinking ? *thinking : QStringLiteral("-"), verbose ? *verbose : QStringLiteral("-"));
        if (fail)
            throw std::runtime_error("refused");
        co_return;
    }
    QCoro::Task<void> resetSession(QString key) override
    {
        calls << QStringLiteral("reset ") + key;
        co_return;
    }
    QCoro::Task<void> compactSession(QString key, int maxLines) override
    {
        calls << QStringLiteral("compact %1 %2").arg(key).arg(maxLines);
        co_return;
    }
    QCoro::Task<void> deleteSession(QString key) override
    {
        calls << QStringLiteral("delete ") + key;
        co_return;
    }
    void openSessionLog(QString sessionId, QString storePath) override
    {
        calls << QStringLiteral("open %1 %2").arg(sessionId, storePath);
    }
};

class FakePrompts : public SessionActionPrompts
{
public:
    bool answer = true;
    QStringList asked;
    QStringList errors;
    QCoro::Task<bool> confirmDestructiveAction(QString title, QString message, QString action) override
    {
        asked << title + QLatin1Char('|') + message + QLatin1Char('|') + action;
        auto copy = answer; // a copy: co_return moves from what it names
        co_return copy;
    }
    void presentError(const QString &title, const QString &message) override
    {
        errors << title + QLatin1Char('|') + message;
    }
};

// A menu as a list of rows; fixed items carry tag 0.
class FakeMenu : public InjectableMenu
{
public:
    QList<MenuRow> rows;
    std::optional<double> window;
    double current = 0;
    double minimum = 0;

    FakeMenu()
    {
        MenuRow header;
        header.title = QStringLiteral("Vantrel Active");
        rows << header;
        MenuRow sep;
        sep.kind = MenuRow::Kind::separator;
        rows << sep;
        MenuRow open;
        open.title = QStringLiteral("Open Vantrel");
        rows << open;
    }
    int itemCount() const override { return int(rows.size()); }
    bool isSeparator(int index) const override { return rows[index].isSeparator(); }
    QString titleAt(int index) const override { return rows[index].title; }
    int tagAt(int index) const override { return rows[index].tag; }
    void removeItemsWithTag(int tag) override
    {
        rows.removeIf([tag](const MenuRow &r) { return r.tag == tag; });
    }
    void insertRow(int index, const MenuRow &row) override { rows.insert(index, row); }
    std::optional<double> windowWidth() const override { return window; }
    double currentWidth() const override { return current; }
    double minimumWidth() const override { return minimum; }

    QStringList titles() const
    {
        QStringList out;
        for (const auto &r : rows)
            out << (r.isSeparator() ? QStringLiteral("---") : r.title);
        return out;
    }
    const MenuRow *find(const QString &title) const
    {
        // Session rows also answer to their key: their titles carry figures as well.
        for (const auto &r : rows) {
            if (r.title == title || (r.session && r.session->key == title))
                return &r;
        }
        return nullptr;
    }
};

// Menu content fakes.
class FakeInputs : public MenuContentInputs
{
public:
    MenuConnectionMode mode = MenuConnectionMode::local;
    bool paused = false;
    bool talk = false;
    bool voiceSupported = true;
    bool plinder = false;
    bool pushToTalk = false;
    QString micID;
    QStringList micNames;
    MenuHealthStatus healthValue;
    int nodePending = 0, nodeRepairs = 0, devicePending = 0, deviceRepairs = 0;
    bool updater = false, ready = false;
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL, Qt::UTC);

    MenuConnectionMode connectionMode() const override { return mode; }
    bool isPaused() const override { return paused; }
    void setPaused(bool p) override { paused = p; }
    bool talkEnabled() const override { return talk; }
    bool voiceWakeSupported() const override { return voiceSupported; }
    bool plinderEnabled() const override { return plinder; }
    bool voicePushToTalkEnabled() const override { return pushToTalk; }
    QString voiceWakeMicID() const override { return micID; }
    void setVoiceWakeMicName(const QString &name) override { micNames << name; }
    MenuHealthStatus health() const override { return healthValue; }
    int nodePairingPending() const override { return nodePending; }
    int nodePairingRepairs() const override { return nodeRepairs; }
    int devicePairingPending() const override { return devicePending; }
    int devicePairingRepairs() const override { return deviceRepairs; }
    bool updaterAvailable() const override { return updater; }
    bool updateReady() const override { return ready; }
    QDateTime now() const override { return clock; }
};

class FakeActivity : public WorkActivitySource
{
public:
    std::optional<WorkActivity> activity;
    IconState state = IconState::idle();
    std::optional<QString> last;
    IconState iconState() const override { return state; }
    std::optional<WorkActivity> current() const override { return activity; }
    std::optional<QString> lastToolLabel() const override { return last; }
    QString mainSessionKey() const override { return QStringLiteral("main"); }
};

class FakeActions : public MenuContentActions
{
public:
    QStringList calls;
    QList<AudioInputDevice> mics;
    QSet<QString> alive;
    int micLoads = 0;
    void openMainWindow(bool reset) override
    {
        calls << (reset ? QStringLiteral("main reset") : QStringLiteral("main"));
    }
    void openSettings() override { calls << QStringLiteral("settings"); }
    void showQuickChat() override { calls << QStringLiteral("quick"); }
    void setTalkEnabled(bool e) override { calls << QStringLiteral("talk %1").arg(e); }
    void checkForUpdates() override { calls << QStringLiteral("update"); }
    void quit() override { calls << QStringLiteral("quit"); }
    void reviewNodePairing() override { calls << QStringLiteral("review nodes"); }
    void reviewDevicePairing() override { calls << QStringLiteral("review devices"); }
    void setPushToTalkHotkeyEnabled(bool e) override { calls << QStringLiteral("hotkey %1").arg(e); }
    void setPushToTalkShortcutsRegistered(bool e) override { calls << QStringLiteral("shortcuts %1").arg(e); }
    QList<AudioInputDevice> connectedMicrophones() override
    {
        ++micLoads;
        return mics;
    }
    QSet<QString> aliveInputDeviceUIDs() override { return alive; }
};

struct InjectorRig
{
    FakeEnvironment env;
    FakeSessions sessions;
    FakeUsage usage;
    FakeNodes nodes;
    FakePreviews previews;
    FakeCommands commands;
    FakePrompts prompts;
    FakeMenu menu;
    MenuSessionsInjector injector { { &env, &sessions, &usage, &nodes, &previews, &commands, &prompts } };

    SessionRow row(const QString &key, std::optional<qint64> ageSeconds)
    {
        SessionRow r;
        r.id = key;
        r.key = key;
        if (ageSeconds)
            r.updatedAt = env.clock.addSecs(-*ageSeconds);
        return r;
    }
};

} // namespace vantrel::test
