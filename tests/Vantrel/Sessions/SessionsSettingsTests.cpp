// The sessions pane against the development gateway over loopback, offscreen.
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Sessions/Widgets/ContextUsageBar.h"
#include "Vantrel/Sessions/Widgets/SessionsSettings.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"

#include "../StatusItem/DevGatewayFixture.h"
#include "../Support/TextContrast.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>

#include <set>

using namespace vantrel;

namespace {

// Sends each load to the loader chosen at the moment: the same pane meets a failing and a
// working gateway in turn.
class SwitchingLoader : public SessionListLoading
{
public:
    SessionListLoading *current = nullptr;
    int loads = 0;
    QCoro::Task<SessionStoreSnapshot> loadSnapshot(std::optional<int> activeMinutes, std::optional<int> limit,
        bool includeGlobal, bool includeUnknown, CancellationToken token) override
    {
        ++loads;
        SessionListLoading *target = current;
        SessionStoreSnapshot snapshot
            = co_await target->loadSnapshot(activeMinutes, limit, includeGlobal, includeUnknown, token);
        co_return snapshot;
    }
};

class SessionsPane : public test::DevGatewayFixture
{
protected:
    std::unique_ptr<SessionsSettings> makePane(SessionListLoading *loader, bool preview = false)
    {
        auto pane = std::make_unique<SessionsSettings>(
            loader, [this] { return startedAt; }, preview);
        pane->resize(560, 620);
        return pane;
    }
    // The pane's clock stands still at the test's start; the seeded store is dated from then.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    bool settled(SessionsSettings &pane)
    {
        return test::waitUntil([&] { return pane.hasLoaded() && !pane.isLoading(); }, 8000);
    }
};

TEST_F(SessionsPane, ShowingLoadsOnceWithEveryKindAndShowingAgainLoadsNothing)
{
    seedSessions();
    GatewaySessionLoader loader(controlChannel());
    auto pane = makePane(&loader);
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), 0);
    pane->show();
    // While the first load runs: the empty text and the spinner, not the button.
    EXPECT_TRUE(pane->isLoading());
    EXPECT_TRUE(pane->showsEmptyState());
    EXPECT_TRUE(pane->refreshButton()->isLoading());
    EXPECT_FALSE(pane->refreshButton()->button()->isVisible());
    ASSERT_TRUE(settled(*pane));
    EXPECT_FALSE(pane->refreshButton()->isLoading());
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), 1);

    // Every kind, with no filter or limit of the app's own.
    const auto params = lastParams(QStringLiteral("sessions.list"));
    EXPECT_TRUE(params.find(QStringLiteral("includeGlobal"))->asBool());
    EXPECT_TRUE(params.find(QStringLiteral("includeUnknown"))->asBool());
    EXPECT_EQ(params.find(QStringLiteral("limit")), nullptr);
    EXPECT_EQ(params.find(QStringLiteral("activeMinutes")), nullptr);
    std::set<SessionKind> kinds;
    for (const auto &row : pane->rows())
        kinds.insert(row.kind);
    EXPECT_EQ(kinds,
        (std::set<SessionKind> { SessionKind::direct, SessionKind::group, SessionKind::global, SessionKind::unknown }));
    EXPECT_EQ(pane->listView()->model()->rowCount(), pane->rows().size());
    // The list's rows read out what they show.
    const QString first = pane->listView()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("Main, 2m ago"))) << first.toStdString();

    pane->hide();
    pane->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->isLoading());
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), 1);
}

TEST_F(SessionsPane, RefreshesNeverOverlapAndKeepTheRowsWhileLoading)
{
    seedSessions();
    GatewaySessionLoader loader(controlChannel());
    auto pane = makePane(&loader);
    pane->show();
    ASSERT_TRUE(settled(*pane));
    const auto shown = pane->rows().size();

    pane->refreshButton()->button()->click();
    EXPECT_TRUE(pane->isLoading());
    EXPECT_EQ(pane->rows().size(), shown); // the previous list stays up
    test::startTask(pane->refresh()); // while one runs: nothing
    test::startTask(pane->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return !pane->isLoading(); }, 8000));
    EXPECT_EQ(requestsOf(QStringLiteral("sessions.list")), 2);
}

TEST_F(SessionsPane, AFailureEmptiesTheListShowsItsTextAndARefreshRecovers)
{
    seedSessions();
    GatewaySessionLoader working(controlChannel());
    // A second connection, to a gateway that has gone away.
    std::unique_ptr<devgateway::DevGateway> gone(devgateway::DevGateway::start(0, token(), QString()));
    ASSERT_TRUE(gone);
    auto dead = test::loopbackConnection(GatewayEndpointConfig { gone->url(), token(), std::nullopt });
    gone.reset();
    ControlChannel::Dependencies deadDeps;
    deadDeps.connection = dead.get();
    deadDeps.connectionMode = [] { return ConnectionMode::unconfigured; };
    ControlChannel deadChannel(deadDeps);
    GatewaySessionLoader failing(deadChannel);
    SwitchingLoader loader;
    loader.current = &working;
    auto pane = makePane(&loader);
    pane->show();
    ASSERT_TRUE(settled(*pane));
    ASSERT_FALSE(pane->rows().isEmpty());

    loader.current = &failing;
    test::startTask(pane->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return !pane->isLoading(); }, 20000));
    EXPECT_TRUE(pane->rows().isEmpty());
    ASSERT_TRUE(pane->errorMessage());
    EXPECT_TRUE(pane->errorMessage()->startsWith(QStringLiteral("Could not reach the gateway for sessions: ")))
        << pane->errorMessage()->toStdString();
    // The failure text, not the empty-state text.
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_TRUE(pane->listView()->isVisible());

    loader.current = &working;
    test::startTask(pane->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return !pane->isLoading(); }, 8000));
    EXPECT_FALSE(pane->errorMessage());
    EXPECT_FALSE(pane->rows().isEmpty());
    test::runVoidTask(dead->shutdown());
}

TEST_F(SessionsPane, NoSessionsShowsTheEmptyText)
{
    GatewaySessionLoader loader(controlChannel());
    auto pane = makePane(&loader);
    pane->show();
    ASSERT_TRUE(settled(*pane));
    EXPECT_TRUE(pane->rows().isEmpty());
    EXPECT_TRUE(pane->showsEmptyState());
    EXPECT_FALSE(pane->listView()->isVisible());
    EXPECT_EQ(SessionsSettings::emptyText(),
        QStringLiteral("No sessions yet. They appear after the first inbound message or heartbeat."));
}

TEST_F(SessionsPane, APreviewPaneNeverLoads)
{
    SwitchingLoader loader;
    auto pane = makePane(&loader, true);
    pane->show();
    test::startTask(pane->refresh());
    pane->refreshButton()->button()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(loader.loads, 0);
    EXPECT_FALSE(pane->isLoading());
    EXPECT_FALSE(pane->hasLoaded());
}

TEST(ContextUsageBarView, FillNeverVanishesAndTheBarSpeaks)
{
    const struct
    {
        double width;
        qint64 used, context;
        double fill;
    } table[] = {
        { 200, 0, 200, 1 },
        { 200, 10, 0, 1 },
        { 200, 300, 200, 200 },
        { 200, 150, 200, 150 },
        { 1, 1, 2, 1 },
        { 99, 1, 2, 49 },
    };
    for (const auto &row : table)
        EXPECT_DOUBLE_EQ(ContextUsageBar::fillWidth(row.width, row.used, row.context), row.fill) << row.used;

    ContextUsageBar bar(150, 200, 0, 6);
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Context usage"));
    EXPECT_EQ(bar.accessibleDescription(), QStringLiteral("75 percent used"));
    // A fixed width of 0 means as wide as offered.
    EXPECT_EQ(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    ContextUsageBar fixed(1, 2, 120, 6);
    EXPECT_EQ(fixed.width(), 120);

    // The light palette darkens the green; the dark one keeps it bright. A palette reads as dark
    // by its text (light text on a dark window), so each sets both.
    QPalette light, dark;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    EXPECT_LT(ContextUsageBar::tint(10, 200, light).lightness(), ContextUsageBar::tint(10, 200, dark).lightness());
    EXPECT_NE(ContextUsageBar::trackFill(light), ContextUsageBar::trackFill(dark));
}

TEST(ContextUsageBarView, TheFillStandsOutFromTheTrackAtThreeToOneUnderEveryScheme)
{
    // The desktops' schemes (a bare session's, qt6ct's airy, ia_ora, dusk and darker), each tint of
    // the fill read from the painted bar: the middle of the fill against the track beyond it.
    const struct
    {
        const char *name;
        QColor window, windowText, base, text;
    } schemes[] = {
        { "bare", QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, Qt::black },
        { "airy", Qt::white, Qt::black, QColor(0xc8, 0xc8, 0xc8), QColor(0x0a, 0x0a, 0x0a) },
        { "ia_ora", QColor(0xef, 0xf3, 0xf7), Qt::black, QColor(0xef, 0xf3, 0xf7), Qt::black },
        { "dusk", QColor(0x7f, 0x7f, 0x7f), Qt::black, QColor(0x7f, 0x7f, 0x7f), Qt::black },
        { "darker", QColor(0x22, 0x20, 0x20), Qt::white, QColor(0x3d, 0x3d, 0x3d), Qt::white },
    };
    // Green, yellow, orange and red.
    const qint64 usedOf200[] = { 60, 130, 170, 190 };
    for (const auto &scheme : schemes) {
        QPalette palette;
        palette.setColor(QPalette::Window, scheme.window);
        palette.setColor(QPalette::WindowText, scheme.windowText);
        palette.setColor(QPalette::Base, scheme.base);
        palette.setColor(QPalette::Text, scheme.text);
        for (const QColor &surface : { scheme.window, scheme.base, QColor() }) {
            for (const qint64 used : usedOf200) {
                SCOPED_TRACE(testing::Message()
                    << scheme.name << " over " << surface.name().toStdString() << ", " << used << " of 200");
                QImage image(200, 6, QImage::Format_RGB32);
                // A bar told nothing of its surface lies on the palette's window or its fields.
                image.fill(surface.isValid() ? surface : scheme.base);
                {
                    QPainter painter(&image);
                    ContextUsageBar::paint(painter, QRectF(0, 0, 200, 6), used, 200, palette, surface);
                }
                const QColor fill = image.pixelColor(int(ContextUsageBar::fillWidth(200, used, 200) / 2), 3);
                const QColor track = image.pixelColor(196, 3);
                EXPECT_GE(test::contrastRatio(fill, track), 3.0)
                    << fill.name().toStdString() << " on " << track.name().toStdString();
            }
        }
    }
}

} // namespace
