#pragma once
// A "Context" card for a menu: the sessions of the last day, each with its context-window
// usage. It inserts its one row each time the menu opens, built from a cache so that it shows
// at once, and refreshes the cache in the background (at most every 15 seconds).
//
// It stands alone: nothing installs it into the status menu, whose session rows come from the
// sessions injector.

#include "Vantrel/Sessions/SessionLoading.h"
#include "Vantrel/StatusItem/InjectableMenu.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"
#include "VantrelKit/Async/CancellationToken.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class MenuContextCardInjector : public QObject
{
    Q_OBJECT
public:
    static constexpr int tag = 9415227;
    static constexpr double fallbackCardWidth = 320;
    static constexpr double activeWindowSeconds = 86400;
    static constexpr double refreshIntervalSeconds = 15;

    MenuContextCardInjector(
        StatusMenuEnvironment *environment, SessionListLoading *sessions, QObject *parent = nullptr);
    ~MenuContextCardInjector() override;

    void menuWillOpen(InjectableMenu &menu);
    void menuDidClose();

    QCoro::Task<void> refreshCache(bool force, CancellationToken token = {});
    QCoro::Task<QList<SessionRow>> loadCurrentRows(CancellationToken token);
    ContextCardContent cachedContent() const;
    static int findInsertIndex(const InjectableMenu &menu);
    void captureMenuWidth(std::optional<double> windowWidth, std::optional<double> superviewWidth, double minimumWidth);
    static QString shortenedErrorText(const QString &description);

    const QList<SessionRow> &cachedRows() const { return m_cachedRows; }
    const std::optional<QString> &cacheErrorText() const { return m_cacheErrorText; }
    std::optional<double> lastKnownMenuWidth() const { return m_lastKnownMenuWidth; }
    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<void> runOpeningLoad(bool hadRows, CancellationToken token);

    StatusMenuEnvironment *m_environment;
    SessionListLoading *m_sessions;
    std::optional<double> m_lastKnownMenuWidth;
    CancellationToken m_loadToken;
    QList<SessionRow> m_cachedRows;
    std::optional<QString> m_cacheErrorText;
    std::optional<QDateTime> m_cacheUpdatedAt;
    bool m_loadedOnce = false;
    bool m_loading = false;
    std::weak_ptr<ContextCardSlot> m_card;
};

} // namespace vantrel
