#include "Vantrel/StatusItem/MenuSessionsInjector.h"

#include "Vantrel/StatusItem/ActiveSessionRows.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Logging/Logger.h"

#include <algorithm>

namespace vantrel {

namespace {
const Logger &log()
{
    static const Logger logger = Logger::make(QStringLiteral("menu"));
    return logger;
}
} // namespace

MenuSessionsInjector::MenuSessionsInjector(Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    Q_ASSERT(m_services.environment && m_services.sessions && m_services.usage && m_services.nodes
        && m_services.previews && m_services.commands && m_services.prompts);
    // The actions are a child, so this injector outlives every refresh they ask for.
    m_actions = new MenuSessionActions(
        { m_services.environment, m_services.commands, m_services.prompts }, [this] { return refreshCache(true); },
        this);
    connect(m_actions, &MenuSessionActions::actionFinished, this, &MenuSessionsInjector::actionFinished);
    m_nodesSection = new MenuNodesSection({ m_services.environment, m_services.nodes }, this);
}

MenuSessionsInjector::~MenuSessionsInjector()
{
    m_loadToken.cancel();
    m_nodesToken.cancel();
    cancelPreviewTasks();
}

void MenuSessionsInjector::install(InjectableMenu *menu)
{
    if (!menu)
        return;
    m_menu = menu;
    if (!m_hasLoadTask) {
        // The first installation fills the sessions cache; usage and cost wait for an opening.
        m_hasLoadTask = true;
        m_loadToken = CancellationToken();
        runDetached(refreshCache(true, m_loadToken), QStringLiteral("Status menu: fill the sessions cache"));
    }
    if (!m_isObservingControlChannel) {
        m_isObservingControlChannel = true;
        connect(m_services.environment, &StatusMenuEnvironment::channelStateChanged, this,
            &MenuSessionsInjector::handleChannelStateChange);
    }
    m_services.nodes->start();
}

void MenuSessionsInjector::menuWillOpen()
{
    if (!m_menu)
        return;
    m_isMenuOpen = true;
    m_menuOpenWidth = currentMenuWidth(*m_menu);
    inject(*m_menu);
    injectNodes(*m_menu);
    const bool force = !m_cachedSnapshot || m_cachedErrorText;
    startRefresh(force);
}

void MenuSessionsInjector::menuDidClose()
{
    m_isMenuOpen = false;
    m_menuOpenWidth.reset();
    m_loadToken.cancel();
    m_nodesToken.cancel();
    cancelPreviewTasks();
    if (m_menu)
        captureMenuWidth(*m_menu);
}

void MenuSessionsInjector::startRefresh(bool force)
{
    m_loadToken.cancel();
    m_loadToken = CancellationToken();
    m_hasLoadTask = true;
    runDetached(runRefresh(force, m_loadToken), QStringLiteral("Status menu: refresh sessions"));
    m_nodesToken.cancel();
    m_nodesToken = CancellationToken();
    runDetached(runNodesRefresh(m_nodesToken), QStringLiteral("Status menu: refresh nodes"));
}

QCoro::Task<void> MenuSessionsInjector::runRefresh(bool force, CancellationToken token)
{
    QPointer<MenuSessionsInjector> self(this);
    ++m_refreshesRunning;
    co_await refreshCache(force, token);
    if (self)
        co_await self->refreshUsageCache(force, token);
    if (self)
        co_await self->refreshCostUsageCache(force, token);
    if (!self)
        co_return;
    --m_refreshesRunning;
    if (m_isMenuOpen && m_menu) {
        inject(*m_menu);
        injectNodes(*m_menu);
    }
}

QCoro::Task<void> MenuSessionsInjector::runNodesRefresh(CancellationToken token)
{
    QPointer<MenuSessionsInjector> self(this);
    co_await m_services.nodes->refresh();
    if (!self || token.isCancelled())
        co_return;
    if (m_isMenuOpen && m_menu)
        injectNodes(*m_menu);
}

void MenuSessionsInjector::handleChannelStateChange()
{
    if (!m_isMenuOpen || !m_menu)
        return;
    // The open menu shows the new state at once; the caches follow with a forced refresh.
    inject(*m_menu);
    injectNodes(*m_menu);
    startRefresh(true);
}

void MenuSessionsInjector::cancelPreviewTasks()
{
    for (const auto &token : m_previewTokens)
        token.cancel();
    m_previewTokens.clear();
}

bool MenuSessionsInjector::cacheFresh(const std::optional<QDateTime> &stamp, double spacing) const
{
    if (!stamp)
        return false;
    return stamp->msecsTo(m_services.environment->now()) < qint64(spacing * 1000);
}

QCoro::Task<void> MenuSessionsInjector::refreshCache(bool force, CancellationToken token)
{
    if (!force && cacheFresh(m_cacheUpdatedAt, refreshIntervalSeconds))
        co_return;
    QPointer<MenuSessionsInjector> self(this);
    if (m_services.environment->channelState().isConnected()) {
        std::exception_ptr error;
        std::optional<SessionStoreSnapshot> snapshot;
        try {
            snapshot = co_await m_services.sessions->loadSnapshot(std::nullopt, 32, true, true, token);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (snapshot) {
            m_cachedSnapshot = std::move(snapshot);
            m_cachedErrorText.reset();
        } else if (token.isCancelled() || isCancellation(error)) {
            // Closing the menu is no failure of the gateway: keep what was shown, and let the
            // next opening ask again.
            co_return;
        } else {
            m_cachedSnapshot.reset();
            bool unavailable = false;
            try {
                std::rethrow_exception(error);
            } catch (const SessionLoadError &e) {
                unavailable = e.kind() == SessionLoadError::Kind::gatewayUnavailable;
            } catch (...) {
            }
            m_cachedErrorText
                = unavailable ? QStringLiteral("No connection to gateway") : QStringLiteral("Sessions unavailable");
            log().warning(
                QStringLiteral("sessions refresh failed"), { { QStringLiteral("error"), describeError(error) } });
        }
    } else {
        m_cachedErrorText = m_cachedSnapshot
            ? std::optional<QString>(QStringLiteral("Gateway disconnected (showing cached)"))
            : std::nullopt;
    }
    m_cacheUpdatedAt = m_services.environment->now();
}

QCoro::Task<void> MenuSessionsInjector::refreshUsageCache(bool force, CancellationToken token)
{
    if (!force && cacheFresh(m_usageCacheUpdatedAt, usageRefreshIntervalSeconds))
        co_return;
    QPointer<MenuSessionsInjector> self(this);
    if (m_services.environment->channelState().isConnected()) {
        std::optional<GatewayUsageSummary> summary;
        bool cancelled = false;
        try {
            summary = co_await m_services.usage->loadUsageSummary(token);
        } catch (...) {
            cancelled = isCancellation(std::current_exception());
        }
        if (!self)
            co_return;
        if (!summary && (cancelled || token.isCancelled()))
            co_return;
        m_cachedUsageSummary = std::move(summary);
    }
    m_usageCacheUpdatedAt = m_services.environment->now();
}

QCoro::Task<void> MenuSessionsInjector::refreshCostUsageCache(bool force, CancellationToken token)
{
    if (!force && cacheFresh(m_costCacheUpdatedAt, costRefreshIntervalSeconds))
        co_return;
    QPointer<MenuSessionsInjector> self(this);
    if (m_services.environment->channelState().isConnected()) {
        std::optional<GatewayCostUsageSummary> summary;
        std::exception_ptr error;
        try {
            summary = co_await m_services.usage->loadCostSummary(token);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (summary) {
            m_cachedCostSummary = std::move(summary);
            m_cachedCostErrorText.reset();
        } else if (token.isCancelled() || isCancellation(error)) {
            co_return;
        } else {
            m_cachedCostSummary.reset();
            m_cachedCostErrorText = compactUsageError(describeError(error));
        }
    }
    m_costCacheUpdatedAt = m_services.environment->now();
}

// Widths ---------------------------------------------------------------------------------

double MenuSessionsInjector::currentMenuWidth(const InjectableMenu &menu) const
{
    if (const auto w = menu.windowWidth(); w && *w > 0)
        return std::max(*w, 300.0);
    return std::max({ menu.currentWidth(), menu.minimumWidth(), m_lastKnownMenuWidth.value_or(0), fallbackWidth });
}

double MenuSessionsInjector::initialWidth(const InjectableMenu &menu) const
{
    return m_menuOpenWidth ? *m_menuOpenWidth : currentMenuWidth(menu);
}

void MenuSessionsInjector::captureMenuWidth(const InjectableMenu &menu)
{
    if (m_isMenuOpen)
        return;
    if (const auto w = menu.windowWidth(); w && *w > 0)
        m_lastKnownMenuWidth = std::max(*w, 300.0);
}

double MenuSessionsInjector::submenuWidth() const
{
    if (m_menuOpenWidth)
        return std::max(*m_menuOpenWidth, 300.0);
    if (m_lastKnownMenuWidth)
        return std::max(*m_lastKnownMenuWidth, 300.0);
    return 320;
}

int MenuSessionsInjector::findInsertIndex(const InjectableMenu &menu)
{
    for (int i = 0; i < menu.itemCount(); ++i) {
        if (menu.isSeparator(i))
            return i;
    }
    return menu.itemCount() > 0 ? 1 : 0;
}

// Rebuild --------------------------------------------------------------------------------

void MenuSessionsInjector::inject(InjectableMenu &menu)
{
    cancelPreviewTasks();
    menu.removeItemsWithTag(tag);
    int index = findInsertIndex(menu);
    const double width = initialWidth(menu);
    index = insertSessionsSection(menu, index, width);
    index = insertUsageSection(menu, index, width);
    insertCostUsageSection(menu, index, width);
}

MenuRow MenuSessionsInjector::makeMessageItem(const QString &text, const QString &symbol, double width, int withTag)
{
    MenuRow row;
    row.kind = MenuRow::Kind::message;
    row.tag = withTag;
    row.title = text;
    row.symbol = symbol;
    row.enabled = false;
    row.width = std::max(width, 1.0);
    return row;
}

QString MenuSessionsInjector::channelStateText(const ControlChannelState &state)
{
    switch (state.kind) {
    case ControlChannelState::Kind::disconnected:
        return QStringLiteral("Gateway disconnected");
    case ControlChannelState::Kind::connecting:
        return QStringLiteral("Connecting\u2026");
    case ControlChannelState::Kind::degraded: {
        const QString reason = state.reason.trimmed();
        return reason.isEmpty() ? QStringLiteral("Gateway disconnected") : reason;
    }
    case ControlChannelState::Kind::connected:
        break;
    }
    return {};
}

std::optional<QString> MenuSessionsInjector::sessionsHeaderStatusText() const
{
    const auto state = m_services.environment->channelState();
    if (m_cachedSnapshot) {
        if (m_cachedErrorText)
            return m_cachedErrorText;
        if (state.isConnected())
            return std::nullopt;
        return channelStateText(state);
    }
    if (state.isConnected())
        return m_cachedErrorText ? m_cachedErrorText : std::optional<QString>(QStringLiteral("Loading sessions\u2026"));
    return channelStateText(state);
}

QList<SessionRow> MenuSessionsInjector::listedRows() const
{
    if (!m_cachedSnapshot)
        return {};
    const QDateTime now = m_services.environment->now();
    const QString main = m_services.environment->mainSessionKey();
    return activeSessionRows(m_cachedSnapshot->rows, main, now, activeWindowSeconds);
}

QString MenuSessionsInjector::sessionFiguresText(const SessionRow &row, const QDateTime &now)
{
    return SessionTokenStats::formatKTokens(row.tokens.total) + QLatin1Char('/')
        + SessionTokenStats::formatKTokens(row.tokens.contextTokens) + QStringLiteral(" \u00b7 ")
        + relativeAge(row.updatedAt, now);
}

QString MenuSessionsInjector::sessionsSubtitle(int count)
{
    if (count == 1)
        return QStringLiteral("1 session \u00b7 24h");
    return QString::number(count) + QStringLiteral(" sessions \u00b7 24h");
}

QString MenuSessionsInjector::usageSubtitle(int count)
{
    if (count == 1)
        return QStringLiteral("1 provider");
    return QString::number(count) + QStringLiteral(" providers");
}

int MenuSessionsInjector::insertSessionsSection(InjectableMenu &menu, int index, double width)
{
    const auto state = m_services.environment->channelState();
    const QList<SessionRow> rows = listedRows();
    const QString main = m_services.environment->mainSessionKey();

    if (!rows.isEmpty()) {
        QList<QString> keys;
        for (int i = 0; i < rows.size() && i < 20; ++i)
            keys.append(rows[i].key);
        CancellationToken token;
        m_previewTokens.push_back(token);
        runDetached(runPrewarm(keys, token), QStringLiteral("Status menu: load session previews"));
    }

    MenuRow header;
    header.kind = MenuRow::Kind::sessionsHeader;
    header.tag = tag;
    header.enabled = false;
    header.headerCount = int(rows.size());
    header.statusText = sessionsHeaderStatusText();
    header.title = QStringLiteral("Context \u00b7 ") + sessionsSubtitle(int(rows.size()));
    header.width = width;
    menu.insertRow(index++, header);

    if (m_cachedSnapshot && !rows.isEmpty()) {
        for (const auto &session : rows) {
            MenuRow item;
            item.kind = MenuRow::Kind::sessionRow;
            item.tag = tag;
            item.highlights = true;
            item.session = session;
            item.mainSessionKey = main;
            item.now = m_services.environment->now();
            // Where the desktop draws the menu itself, the title carries the same figures.
            item.title = session.title() + QStringLiteral("  ") + sessionFiguresText(session, item.now);
            item.width = width;
            item.submenu = std::make_shared<MenuModel>(buildSubmenu(session, m_cachedSnapshot->storePath));
            menu.insertRow(index++, item);
        }
    } else if (m_cachedSnapshot) {
        menu.insertRow(
            index++, makeMessageItem(QStringLiteral("No active sessions"), QStringLiteral("minus"), width, tag));
    } else if (!state.isConnected()) {
        menu.insertRow(index++,
            makeMessageItem(
                QStringLiteral("Connect the gateway to see sessions"), QStringLiteral("bolt.slash"), width, tag));
    }
    return index;
}

QCoro::Task<void> MenuSessionsInjector::runPrewarm(QList<QString> keys, CancellationToken token)
{
    co_await m_services.previews->prewarm(std::move(keys), 10, token);
}

// Session submenu -------------------------------------------------------------------------

MenuRow MenuSessionsInjector::makeSessionPreviewItem(
    const QString &sessionKey, const QString &title, double width, int maxLines)
{
    MenuRow row;
    row.kind = MenuRow::Kind::preview;
    row.tag = tag;
    row.enabled = false;
    row.highlights = true;
    row.title = title;
    row.width = width;
    row.preview = std::make_shared<SessionPreviewSlot>(sessionKey, title, maxLines);
    CancellationToken token;
    m_previewTokens.push_back(token);
    runDetached(runPreviewLoad(row.preview, token), QStringLiteral("Status menu: load a session preview"));
    return row;
}

QCoro::Task<void> MenuSessionsInjector::runPreviewLoad(
    std::shared_ptr<SessionPreviewSlot> slot, CancellationToken token)
{
    std::weak_ptr<SessionPreviewSlot> weak = slot;
    const QString key = slot->sessionKey();
    slot.reset(); // the menu item owns the slot; a freed item is simply not updated
    auto snapshot = co_await m_services.previews->load(key, 10, token);
    if (token.isCancelled())
        co_return;
    if (auto alive = weak.lock())
        alive->setSnapshot(std::move(snapshot));
}

MenuModel MenuSessionsInjector::buildSubmenu(const SessionRow &row, const QString &storePath)
{
    const double w = submenuWidth();
    MenuModel menu;
    menu.rows.append(makeSessionPreviewItem(row.key, QStringLiteral("Recent messages (last 10)"), w, 3));

    MenuRow more;
    more.title = QStringLiteral("More preview\u2026");
    more.submenu = std::make_shared<MenuModel>();
    more.submenu->rows.append(makeSessionPreviewItem(row.key, QStringLiteral("Recent messages (expanded)"), w, 8));
    menu.rows.append(more);

    MenuRow separator;
    separator.kind = MenuRow::Kind::separator;
    menu.rows.append(separator);

    MenuRow thinking;
    thinking.title = QStringLiteral("Thinking");
    thinking.submenu = std::make_shared<MenuModel>(m_actions->buildThinkingMenu(row));
    menu.rows.append(thinking);
    MenuRow verbose;
    verbose.title = QStringLiteral("Verbose");
    verbose.submenu = std::make_shared<MenuModel>(m_actions->buildVerboseMenu(row));
    menu.rows.append(verbose);

    const auto *env = m_services.environment;
    QPointer<MenuSessionActions> self(m_actions);
    if (env->debugPaneEnabled() && env->connectionMode() == MenuConnectionMode::local && row.sessionId
        && !row.sessionId->isEmpty()) {
        menu.rows.append(separator);
        MenuRow open;
        open.title = QStringLiteral("Open Session Log");
        const QVariantMap represented { { QStringLiteral("sessionId"), *row.sessionId },
            { QStringLiteral("storePath"), storePath } };
        open.trigger = [self, represented] {
            if (self)
                self->openSessionLog(represented);
        };
        menu.rows.append(open);
    }

    menu.rows.append(separator);
    auto command = [&](const QString &title, void (MenuSessionActions::*action)(const QVariant &)) {
        MenuRow item;
        item.title = title;
        item.representedObject = row.key;
        const QString key = row.key;
        item.trigger = [self, action, key] {
            if (self)
                (self.data()->*action)(key);
        };
        menu.rows.append(item);
    };
    command(QStringLiteral("Reset Session"), &MenuSessionActions::resetSession);
    command(QStringLiteral("Compact Session Log"), &MenuSessionActions::compactSession);
    if (MenuSessionActions::canDeleteSession(row.key, env->mainSessionKey()))
        command(QStringLiteral("Delete Session"), &MenuSessionActions::deleteSession);
    return menu;
}

} // namespace vantrel
