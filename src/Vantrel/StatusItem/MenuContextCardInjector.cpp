#include "Vantrel/StatusItem/MenuContextCardInjector.h"

#include "Vantrel/StatusItem/ActiveSessionRows.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QPointer>

#include <algorithm>

namespace vantrel {

MenuContextCardInjector::MenuContextCardInjector(
    StatusMenuEnvironment *environment, SessionListLoading *sessions, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_sessions(sessions)
{
}

MenuContextCardInjector::~MenuContextCardInjector()
{
    m_loadToken.cancel();
}

int MenuContextCardInjector::findInsertIndex(const InjectableMenu &menu)
{
    for (int i = 0; i < menu.itemCount(); ++i) {
        if (menu.titleAt(i) == QLatin1String("Send Heartbeats")) {
            for (int j = i - 1; j >= 0; --j) {
                if (menu.isSeparator(j))
                    return j;
            }
            return i;
        }
    }
    for (int i = 0; i < menu.itemCount(); ++i) {
        if (menu.isSeparator(i))
            return i;
    }
    return menu.itemCount() > 0 ? 1 : 0;
}

QString MenuContextCardInjector::shortenedErrorText(const QString &description)
{
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Could not load sessions");
    QString line;
    for (const auto &part : trimmed.split(QLatin1Char('\n'))) {
        if (!part.trimmed().isEmpty()) {
            line = part;
            break;
        }
    }
    if (line.size() > 90)
        return line.left(87) + QStringLiteral("\u2026");
    return line;
}

ContextCardContent MenuContextCardInjector::cachedContent() const
{
    ContextCardContent content;
    content.rows = m_cachedRows;
    content.mainSessionKey = m_environment->mainSessionKey();
    content.statusText = m_cacheErrorText;
    // After a load that found nothing the card says so rather than showing placeholders.
    content.isLoading = m_cachedRows.isEmpty() && !m_cacheErrorText && !m_loadedOnce;
    return content;
}

void MenuContextCardInjector::menuWillOpen(InjectableMenu &menu)
{
    menu.removeItemsWithTag(tag);
    const int index = findInsertIndex(menu);
    m_loadToken.cancel();

    ContextCardContent content;
    content.rows = m_cachedRows;
    content.mainSessionKey = m_environment->mainSessionKey();
    content.statusText = m_cachedRows.isEmpty() ? m_cacheErrorText : std::nullopt;
    content.isLoading = m_cachedRows.isEmpty();
    const double width = std::max({ menu.minimumWidth(), m_lastKnownMenuWidth.value_or(0), fallbackCardWidth, 300.0 });

    auto card = std::make_shared<ContextCardSlot>(content);
    m_card = card;
    MenuRow row;
    row.kind = MenuRow::Kind::contextCard;
    row.tag = tag;
    row.enabled = false;
    row.width = width;
    row.title = QStringLiteral("Context \u00b7 ") + card->subtitle();
    row.contextCard = card;
    menu.insertRow(index, row);
    captureMenuWidth(menu.windowWidth(), std::nullopt, menu.minimumWidth());

    m_loadToken = CancellationToken();
    runDetached(
        runOpeningLoad(!m_cachedRows.isEmpty(), m_loadToken), QStringLiteral("Status menu: load the context card"));
}

void MenuContextCardInjector::menuDidClose()
{
    m_loadToken.cancel();
}

QCoro::Task<void> MenuContextCardInjector::runOpeningLoad(bool hadRows, CancellationToken token)
{
    QPointer<MenuContextCardInjector> self(this);
    co_await refreshCache(!hadRows, token);
    if (!self || hadRows)
        co_return;
    if (auto card = m_card.lock())
        card->setContent(cachedContent());
}

void MenuContextCardInjector::captureMenuWidth(
    std::optional<double> windowWidth, std::optional<double> superviewWidth, double minimumWidth)
{
    std::optional<double> width;
    if (windowWidth && *windowWidth > 0)
        width = windowWidth;
    else if (superviewWidth && *superviewWidth > 0)
        width = superviewWidth;
    else if (minimumWidth > 0)
        width = minimumWidth;
    if (width)
        m_lastKnownMenuWidth = std::max(*width, 300.0);
}

QCoro::Task<QList<SessionRow>> MenuContextCardInjector::loadCurrentRows(CancellationToken token)
{
    const auto snapshot = co_await m_sessions->loadSnapshot(std::nullopt, std::nullopt, true, true, token);
    const QString main = m_environment->mainSessionKey();
    const QDateTime now = m_environment->now();
    co_return activeSessionRows(snapshot.rows, main, now, activeWindowSeconds);
}

QCoro::Task<void> MenuContextCardInjector::refreshCache(bool force, CancellationToken token)
{
    if (!force && m_cacheUpdatedAt
        && m_cacheUpdatedAt->msecsTo(m_environment->now()) < qint64(refreshIntervalSeconds * 1000))
        co_return;
    QPointer<MenuContextCardInjector> self(this);
    m_loading = true;
    std::optional<QList<SessionRow>> rows;
    std::exception_ptr error;
    try {
        rows = co_await loadCurrentRows(token);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    if (rows) {
        m_cachedRows = std::move(*rows);
        m_cacheErrorText.reset();
        m_loadedOnce = true;
    } else if (token.isCancelled()) {
        // A load cut short by the menu closing is no failure: keep the cache as it was.
        co_return;
    } else if (m_cachedRows.isEmpty()) {
        m_cacheErrorText = shortenedErrorText(describeError(error));
    }
    m_cacheUpdatedAt = m_environment->now();
}

} // namespace vantrel
