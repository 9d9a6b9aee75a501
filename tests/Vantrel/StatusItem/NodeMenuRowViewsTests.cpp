// The node rows of the status menu, offscreen.
#include "Vantrel/StatusItem/Widgets/NodeMenuRowViews.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

NodeInfo pixel()
{
    NodeInfo entry;
    entry.nodeId = QStringLiteral("pixel");
    entry.displayName = QStringLiteral("Pixel 8");
    entry.platform = QStringLiteral("android 14");
    entry.remoteIp = QStringLiteral("192.168.1.20");
    entry.coreVersion = QStringLiteral("0.9.1 (42)");
    entry.connected = true;
    return entry;
}

TEST(NodeMenuRowView, AndroidRowShowsTheMarkAndBothLines)
{
    NodeMenuRowView row(pixel(), 320);
    row.resize(row.sizeHint());
    EXPECT_EQ(row.sizeHint().width(), 320);
    ASSERT_NE(row.androidMark(), nullptr);
    EXPECT_TRUE(row.iconSymbol().isEmpty());
    EXPECT_EQ(row.nameLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(row.nameLabel()->textFormat(), Qt::PlainText);
    ASSERT_NE(row.platformLabel(), nullptr);
    EXPECT_EQ(row.platformLabel()->toolTip(), QStringLiteral("Android 14"));
    EXPECT_EQ(row.detailLabel()->toolTip(), QStringLiteral("192.168.1.20 · connected"));
    ASSERT_NE(row.versionLabel(), nullptr);
    EXPECT_EQ(row.versionLabel()->toolTip(), QStringLiteral("core v0.9.1"));
}

// A row too narrow for both texts of its second line: the versions give way, the address and the
// connection state stay whole.
TEST(NodeMenuRowView, TheVersionsGiveWayToTheAddressOnANarrowRow)
{
    NodeInfo phone = pixel();
    phone.coreVersion = QStringLiteral("2026.12.1");
    phone.uiVersion = QStringLiteral("2026.12.3");
    NodeMenuRowView row(phone, 300);
    row.resize(row.sizeHint().width(), row.sizeHint().height());
    row.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_NE(row.versionLabel(), nullptr);
    EXPECT_EQ(row.detailLabel()->text(), QStringLiteral("192.168.1.20 · connected"));
    EXPECT_NE(row.versionLabel()->text(), row.versionLabel()->toolTip());
    EXPECT_TRUE(row.versionLabel()->text().contains(QChar(0x2026)));
}

TEST(NodeMenuRowView, GlyphsWeightAndHighlightColours)
{
    NodeInfo laptop;
    laptop.nodeId = QStringLiteral("mbp");
    laptop.deviceFamily = QStringLiteral("Mac");
    NodeMenuRowView row(laptop, 0);
    EXPECT_EQ(row.sizeHint().width(), 1);
    EXPECT_EQ(row.iconSymbol(), QStringLiteral("laptopcomputer"));
    EXPECT_EQ(row.nameLabel()->font().weight(), QFont::Normal);
    EXPECT_EQ(row.versionLabel(), nullptr);
    const QColor normal = row.nameLabel()->palette().color(QPalette::WindowText);
    row.setMenuItemHighlighted(true);
    EXPECT_EQ(row.nameLabel()->palette().color(QPalette::WindowText), row.palette().color(QPalette::HighlightedText));
    EXPECT_NE(row.nameLabel()->palette().color(QPalette::WindowText), normal);

    NodeInfo gateway;
    gateway.nodeId = QStringLiteral("gateway");
    NodeMenuRowView gatewayRow(gateway, 300);
    EXPECT_EQ(gatewayRow.iconSymbol(), QStringLiteral("antenna.radiowaves.left.and.right"));
    EXPECT_EQ(gatewayRow.platformLabel(), nullptr);
}

TEST(NodeMenuMultilineView, LabelWithColonAndAWrappedValue)
{
    const QString value = QStringLiteral("canvas.present, canvas.hide, camera.snap, camera.clip, screen.record, "
                                         "location.get, system.run, system.notify");
    NodeMenuMultilineView view(QStringLiteral("Commands"), value, 220);
    EXPECT_EQ(view.labelLabel()->text(), QStringLiteral("Commands:"));
    EXPECT_TRUE(view.valueLabel()->wordWrap());
    EXPECT_EQ(view.valueLabel()->textFormat(), Qt::PlainText);
    EXPECT_GT(view.sizeHint().height(), 3 * view.valueLabel()->fontMetrics().height());
    EXPECT_EQ(NodeMenuMultilineView(QStringLiteral("x"), QStringLiteral("y"), 0).sizeHint().width(), 1);
}

} // namespace
