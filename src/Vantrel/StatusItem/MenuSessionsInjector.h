#pragma once
// Puts the live rows into the status menu each time it opens: the sessions of the last day,
// the gateway's nodes, provider usage and the daily cost. The rows are built from caches so
// that the menu opens at once; the caches are refreshed in the background at each opening,
// and the rows are rebuilt in place when a refresh ends while the menu is still open.
//
// Every row it adds carries `tag` (sessions, usage, cost) or `nodesTag` (nodes); it removes
// exactly those at each rebuild and never touches other items.

#include "Vantrel/Pairing/NodesSource.h"
#include "Vantrel/Sessions/SessionActionPrompts.h"
#include "Vantrel/Sessions/SessionLoading.h"
#include "Vantrel/StatusItem/InjectableMenu.h"
#include "Vantrel/StatusItem/MenuNodesSection.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/MenuSessionActions.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"
#include "Vantrel/Usage/UsageLoading.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace vantrel {

class MenuSessionsInjector : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        StatusMenuEnvironment *environment = nullptr;
        SessionListLoading *sessions = nullptr;
        UsageLoading *usage = nullptr;
        NodesSource *nodes = nullptr;
        SessionPreviewLoading *previews = nullptr;
        SessionCommands *commands = nullptr;
        SessionActionPrompts *prompts = nullptr;
    };

    static constexpr int tag = 9415557;
    static constexpr int nodesTag = 9415558;
    static constexpr double fallbackWidth = 320;
    static constexpr double activeWindowSeconds = 86400;
    static constexpr double refreshIntervalSeconds = 12;
    static constexpr double usageRefreshIntervalSeconds = 30;
    static constexpr double costRefreshIntervalSeconds = 45;

    explicit MenuSessionsInjector(Services services, QObject *parent = nullptr);
    ~MenuSessionsInjector() override;

    // Serves the status item's menu; a null menu stores nothing else.
    void install(InjectableMenu *menu);
    InjectableMenu *menu() const { return m_menu; }

    void menuWillOpen();
    void menuDidClose();
    bool isMenuOpen() const { return m_isMenuOpen; }

    // Cache refreshes; each stamps its time unless skipped by its spacing.
    QCoro::Task<void> refreshCache(bool force, CancellationToken token = {});
    QCoro::Task<void> refreshUsageCache(bool force, CancellationToken token = {});
    QCoro::Task<void> refreshCostUsageCache(bool force, CancellationToken token = {});

    // Rebuilds of the injected sections.
    void inject(InjectableMenu &menu);
    void injectNodes(InjectableMenu &menu);
    static int findInsertIndex(const InjectableMenu &menu);
    double currentMenuWidth(const InjectableMenu &menu) const;
    double initialWidth(const InjectableMenu &menu) const;
    // Records the width of a menu that has closed; nothing while it is open.
    void captureMenuWidth(const InjectableMenu &menu);

    // Cache state (read by tests and the section builders).
    const std::optional<SessionStoreSnapshot> &cachedSnapshot() const { return m_cachedSnapshot; }
    const std::optional<QString> &cachedErrorText() const { return m_cachedErrorText; }
    const std::optional<GatewayUsageSummary> &cachedUsageSummary() const { return m_cachedUsageSummary; }
    const std::optional<GatewayCostUsageSummary> &cachedCostSummary() const { return m_cachedCostSummary; }
    const std::optional<QString> &cachedCostErrorText() const { return m_cachedCostErrorText; }
    std::optional<double> lastKnownMenuWidth() const { return m_lastKnownMenuWidth; }
    std::optional<double> menuOpenWidth() const { return m_menuOpenWidth; }
    // True while a refresh started by an opening or a connection change is running.
    bool isRefreshing() const { return m_refreshesRunning > 0; }

    // Section texts and ordering.
    static QString channelStateText(const ControlChannelState &state);
    std::optional<QString> sessionsHeaderStatusText() const;
    QList<SessionRow> listedRows() const;
    std::optional<QString> selectedUsageProviderId() const;
    static QString compactUsageError(const QString &description);
    static QString sessionsSubtitle(int count);
    // A session row's figures: "1.5k/200k · 5m ago".
    static QString sessionFiguresText(const SessionRow &row, const QDateTime &now);
    // The cost item's plain-text row: "Today $1.20 · Last 30d $41.07", and the missing-cost note.
    static QString costFallbackTitle(const GatewayCostUsageSummary &summary, const QDateTime &now);
    static QString usageSubtitle(int count);
    // A disabled row with a symbol, for status and error lines.
    static MenuRow makeMessageItem(const QString &text, const QString &symbol, double width, int withTag);

    // Builders of submenus and the gateway row (exposed for tests).
    MenuModel buildSubmenu(const SessionRow &row, const QString &storePath);

    // What the session submenus do, and the nodes section's rows.
    MenuSessionActions &actions() { return *m_actions; }
    MenuNodesSection &nodesSection() { return *m_nodesSection; }

Q_SIGNALS:
    // A session command finished (successfully or not); tests wait on it.
    void actionFinished();

private:
    void cancelPreviewTasks();
    void handleChannelStateChange();
    void startRefresh(bool force);
    QCoro::Task<void> runRefresh(bool force, CancellationToken token);
    QCoro::Task<void> runNodesRefresh(CancellationToken token);
    QCoro::Task<void> runPreviewLoad(std::shared_ptr<SessionPreviewSlot> slot, CancellationToken token);
    QCoro::Task<void> runPrewarm(QList<QString> keys, CancellationToken token);

    int insertSessionsSection(InjectableMenu &menu, int index, double width);
    int insertUsageSection(InjectableMenu &menu, int index, double width);
    int insertCostUsageSection(InjectableMenu &menu, int index, double width);
    int applySeparatorRule(InjectableMenu &menu, int index, int withTag);
    MenuRow makeSessionPreviewItem(const QString &sessionKey, const QString &title, double width, int maxLines);
    MenuModel buildUsageOverflowMenu(const QList<UsageRow> &rows, double width) const;
    std::shared_ptr<MenuModel> buildCostUsageSubmenu(double width) const;
    double submenuWidth() const;
    bool cacheFresh(const std::optional<QDateTime> &stamp, double spacing) const;

    Services m_services;
    MenuSessionActions *m_actions = nullptr;
    MenuNodesSection *m_nodesSection = nullptr;
    InjectableMenu *m_menu = nullptr;
    bool m_isMenuOpen = false;
    bool m_isObservingControlChannel = false;
    bool m_nodesStarted = false;
    std::optional<double> m_lastKnownMenuWidth;
    std::optional<double> m_menuOpenWidth;

    CancellationToken m_loadToken;
    CancellationToken m_nodesToken;
    std::vector<CancellationToken> m_previewTokens;
    bool m_hasLoadTask = false;
    int m_refreshesRunning = 0;

    std::optional<SessionStoreSnapshot> m_cachedSnapshot;
    std::optional<QString> m_cachedErrorText;
    std::optional<QDateTime> m_cacheUpdatedAt;
    std::optional<GatewayUsageSummary> m_cachedUsageSummary;
    std::optional<QDateTime> m_usageCacheUpdatedAt;
    std::optional<GatewayCostUsageSummary> m_cachedCostSummary;
    std::optional<QString> m_cachedCostErrorText;
    std::optional<QDateTime> m_costCacheUpdatedAt;
};

} // namespace vantrel
