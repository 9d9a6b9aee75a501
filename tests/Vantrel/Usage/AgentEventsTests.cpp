// The agent event store, its list model and the agent events window (offscreen), and the
// integration flags.
#include "Vantrel/Usage/AgentEventListModel.h"
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/Usage/IntegrationConnectionStatus.h"
#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"
#include "VantrelProtocol/Json.h"

#include "../Support/TextContrast.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

ControlAgentEvent event(const QString &runId, qint64 seq, const QString &stream = QStringLiteral("job"),
    AnyCodable::Object data = {}, double ts = 0)
{
    ControlAgentEvent e;
    e.runId = runId;
    e.seq = seq;
    e.stream = stream;
    e.ts = ts;
    e.data = std::move(data);
    return e;
}

QStringList ids(const AgentEventStore &store)
{
    QStringList list;
    for (const auto &e : store.events())
        list << e.id();
    return list;
}

AnyCodable::Object eventData(const char *text)
{
    return protocol::Json::parse(QByteArray(text))->asObject();
}

} // namespace

TEST(AgentEventStore, KeepsTheNewest400InArrivalOrder)
{
    AgentEventStore store;
    for (int i = 0; i < 400; ++i)
        store.append(event(QStringLiteral("r"), i));
    EXPECT_EQ(store.count(), 400);
    store.append(event(QStringLiteral("r"), 400));
    EXPECT_EQ(store.count(), 400);
    EXPECT_EQ(store.events().first().seq, 1);
    EXPECT_EQ(store.events().last().seq, 400);
    for (int i = 401; i < 1000; ++i)
        store.append(event(QStringLiteral("r"), i));
    ASSERT_EQ(store.count(), 400);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(store.events().at(i).seq, 600 + i);

    store.clear();
    store.clear();
    EXPECT_EQ(store.count(), 0);
    store.append(event(QStringLiteral("a"), 1));
    store.append(event(QStringLiteral("a"), 1));
    EXPECT_EQ(ids(store), QStringList({ QStringLiteral("a-1"), QStringLiteral("a-1") }));
    EXPECT_NE(store.entries().front().serial, store.entries().back().serial);
}

TEST(AgentEventStore, TheModelListsNewestFirstAndFollowsTheStore)
{
    AgentEventStore store;
    store.append(event(QStringLiteral("A"), 1, QStringLiteral("job")));
    AgentEventListModel model(&store, QTimeZone::utc());
    store.append(event(QStringLiteral("B"), 1, QStringLiteral("tool")));
    store.append(event(QStringLiteral("C"), 1, QStringLiteral("assistant")));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0).data(AgentEventListModel::RunTextRole), QStringLiteral("run C"));
    EXPECT_EQ(model.index(2).data(AgentEventListModel::RunTextRole), QStringLiteral("run A"));
    EXPECT_EQ(model.index(1).data(AgentEventListModel::BadgeTextRole), QStringLiteral("TOOL"));
    EXPECT_NE(
        model.index(0).data(AgentEventListModel::SerialRole), model.index(1).data(AgentEventListModel::SerialRole));

    for (int i = 0; i < 500; ++i)
        store.append(event(QStringLiteral("R"), i));
    EXPECT_EQ(model.rowCount(), 400);
    EXPECT_EQ(model.index(0).data(AgentEventListModel::RunTextRole), QStringLiteral("run R"));
    store.clear();
    EXPECT_EQ(model.rowCount(), 0);
    store.append(event(QStringLiteral("D"), 1));
    EXPECT_EQ(model.rowCount(), 1);
}

// Batched rows: whatever the store did between two batches (appends, evictions of shown rows,
// evictions of entries that never showed), the batch leaves the rows equal to the store,
// newest first, and rows whose entries left the store read as empty until then.
TEST(AgentEventStore, BatchedRowsCatchUpWithTheStore)
{
    struct Case
    {
        int before;
        int appended;
    };
    for (const Case c :
        { Case { 0, 3 }, Case { 10, 5 }, Case { 398, 5 }, Case { 400, 1 }, Case { 400, 450 }, Case { 0, 1000 } }) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.appended);
        AgentEventStore store;
        for (int i = 0; i < c.before; ++i)
            store.append(event(QStringLiteral("old-%1").arg(i), i));
        AgentEventListModel model(&store, QTimeZone::utc());
        model.setBatchInterval(std::chrono::hours(1));
        int inserted = 0;
        int removed = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
            [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
            [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        for (int i = 0; i < c.appended; ++i)
            store.append(event(QStringLiteral("new-%1").arg(i), i));
        EXPECT_EQ(model.rowCount(), c.before);
        EXPECT_EQ(inserted + removed, 0);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString run = model.index(row).data(AgentEventListModel::RunTextRole).toString();
            EXPECT_TRUE(run.isEmpty() || run.startsWith(QStringLiteral("run old-"))) << run.toStdString();
        }

        model.flush();
        ASSERT_EQ(model.rowCount(), store.count());
        EXPECT_EQ(c.before + inserted - removed, store.count());
        EXPECT_EQ(
            model.index(0).data(AgentEventListModel::RunTextRole), QStringLiteral("run new-%1").arg(c.appended - 1));
        const QString oldest = store.entries().front().event.runId;
        EXPECT_EQ(
            model.index(model.rowCount() - 1).data(AgentEventListModel::RunTextRole), QStringLiteral("run ") + oldest);
    }
}

TEST(AgentEventStore, BadgeColoursTimesAndData)
{
    const QColor gray = AgentEventListModel::streamColor(QStringLiteral("other"));
    EXPECT_NE(AgentEventListModel::streamColor(QStringLiteral("job")), gray);
    EXPECT_NE(AgentEventListModel::streamColor(QStringLiteral("tool")), gray);
    EXPECT_NE(AgentEventListModel::streamColor(QStringLiteral("assistant")), gray);
    EXPECT_EQ(AgentEventListModel::streamColor(QStringLiteral("Tool")), gray);
    EXPECT_EQ(AgentEventListModel::streamColor(QString()), gray);

    // Noon UTC plus 123 ms, read in UTC and in a zone two hours east.
    const double noon = double(QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch()) + 123;
    EXPECT_EQ(AgentEventListModel::timeText(noon, QTimeZone::utc()), QStringLiteral("12:00:00.123"));
    EXPECT_EQ(AgentEventListModel::timeText(noon, QTimeZone(7200)), QStringLiteral("14:00:00.123"));
    EXPECT_EQ(AgentEventListModel::timeText(std::numeric_limits<double>::infinity(), QTimeZone::utc()),
        QStringLiteral("--:--:--.---"));
    EXPECT_EQ(AgentEventListModel::timeText(1e300, QTimeZone::utc()), QStringLiteral("--:--:--.---"));

    EXPECT_EQ(AgentEventListModel::dataJson({}).simplified().remove(QLatin1Char(' ')), QStringLiteral("{}"));
    const QString flat = AgentEventListModel::dataJson(eventData(R"({"a":"x","n":1.5,"b":true,"z":null})"));
    EXPECT_TRUE(flat.contains(QStringLiteral("\"a\": \"x\""))) << flat.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("\"z\": null")));
    // Nested objects and arrays are shown too.
    const QString nested = AgentEventListModel::dataJson(eventData(R"({"args":{"path":"/tmp","list":[1,{"k":"v"}]}})"));
    EXPECT_TRUE(nested.contains(QStringLiteral("\"k\": \"v\""))) << nested.toStdString();
    EXPECT_TRUE(nested.contains(QStringLiteral("\"path\": \"/tmp\"")));
}

TEST(AgentEventsWindow, ShowsTheStoreLiveAndClears)
{
    AgentEventStore store;
    AgentEventsWindow window(&store);
    window.resize(600, 500);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Agent Events"));
    EXPECT_EQ(window.list()->model()->rowCount(), 0);
    store.append(event(QStringLiteral("A"), 1, QStringLiteral("job"), eventData(R"({"state":"started"})")));
    store.append(event(QStringLiteral("B"), 2, QStringLiteral("tool"), eventData(R"({"name":"<b>bash</b>"})")));
    // Rows follow the store within a frame.
    QTRY_COMPARE(window.list()->model()->rowCount(), 2);
    EXPECT_EQ(window.list()->model()->index(0, 0).data(AgentEventListModel::RunTextRole), QStringLiteral("run B"));
    EXPECT_GT(window.list()->sizeHintForRow(0), 40);
    window.grab(); // paints every visible card

    window.list()->setCurrentIndex(window.list()->model()->index(0, 0));
    EXPECT_TRUE(window.selectedData().contains(QStringLiteral("<b>bash</b>")));
    window.list()->setFocus();
    QTest::keySequence(window.list(), QKeySequence::Copy);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\"name\"")));

    QTest::mouseClick(window.clearButton(), Qt::LeftButton);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(window.list()->model()->rowCount(), 0);
    store.append(event(QStringLiteral("C"), 1));
    QTRY_COMPARE(window.list()->model()->rowCount(), 1);
}

TEST(AgentEventsWindow, TheCardsTextReadsOnTheCardUnderEveryScheme)
{
    // The desktops' schemes (a bare session's, qt6ct's airy, ia_ora, dusk and darker): the cards'
    // texts read from the picture, run by run.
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
    for (const auto &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        AgentEventStore store;
        store.append(event(QStringLiteral("run-7f3a"), 1, QStringLiteral("job"),
            eventData(R"({"state":"started","sessionKey":"agent:main:main"})"), 1765700000123.0));
        store.append(event(QStringLiteral("run-7f3a"), 2, QStringLiteral("lifecycle"),
            eventData(R"({"tags":["a","b"],"ok":true,"cost":null})"), 1765700002230.0));
        AgentEventsWindow window(&store);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, scheme.window);
        palette.setColor(QPalette::WindowText, scheme.windowText);
        palette.setColor(QPalette::Base, scheme.base);
        palette.setColor(QPalette::Text, scheme.text);
        palette.setColor(QPalette::ButtonText, scheme.windowText);
        window.setPalette(palette);
        window.resize(600, 500);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.list()->model()->rowCount() == 2; }));
        QList<test::ContrastFinding> findings = test::lowContrastText(&window);
        findings.removeIf(
            [](const test::ContrastFinding &f) { return !f.what.startsWith(QLatin1String("QListView")); });
        EXPECT_TRUE(findings.isEmpty()) << test::describe(findings).toStdString();
        EXPECT_GT(test::lastCheckedCount(), 4);
    }
}

TEST(IntegrationConnectionStatus, Flags)
{
    const auto status = [](const char *text) { return IntegrationConnectionStatus(eventData(text)); };
    EXPECT_EQ(status("{}"), IntegrationConnectionStatus());
    const auto gmail = status(R"({"gmailConnected":true})");
    EXPECT_TRUE(gmail.gmailConnected);
    EXPECT_FALSE(gmail.calendarConnected || gmail.outlookMailConnected || gmail.outlookCalendarConnected
        || gmail.telegramConnected);
    const auto mail = status(R"({"gmailConnected":true,"outlookMailConnected":true,"availableTools":["send_email"]})");
    EXPECT_TRUE(mail.gmailConnected && mail.outlookMailConnected);
    EXPECT_FALSE(status(R"({"calendarConnected":true,"availableTools":[]})").calendarConnected);
    EXPECT_FALSE(status(R"({"telegramConnected":true,"availableTools":["SEND_TELEGRAM"]})").telegramConnected);
    EXPECT_TRUE(status(R"({"telegramConnected":true,"availableTools":["send_telegram"]})").telegramConnected);
    EXPECT_FALSE(status(R"({"gmailConnected":"true"})").gmailConnected);
    // A tool list with something other than texts is no list at all.
    EXPECT_TRUE(status(R"({"outlookCalendarConnected":true,"availableTools":[1]})").outlookCalendarConnected);
    EXPECT_TRUE(status(R"({"calendarConnected":true,"availableTools":["create_calendar_event"]})").calendarConnected);
}
