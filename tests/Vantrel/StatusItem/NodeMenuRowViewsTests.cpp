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

// A row too narrow for both texts of its second line, at the desktop's font and at a 14 point
// one: the address and the connection state stay whole, the versions go to a line of their own
// below (whole where it has room); no text of the row is cut inside a word.
TEST(NodeMenuRowView, TheVersionsGiveWayToTheAddressOnANarrowRow)
{
    NodeInfo phone = pixel();
    phone.displayName = QStringLiteral("Lena's iPhone");
    phone.platform = QStringLiteral("iOS 18.2");
    phone.remoteIp = QStringLiteral("192.0.2.23");
    phone.coreVersion = QStringLiteral("2026.12.1");
    phone.uiVersion = QStringLiteral("2026.12.3");
    for (const double points : { 0.0, 14.0 }) {
        SCOPED_TRACE(points);
        QWidget menu;
        if (points > 0) {
            QFont font = menu.font();
            font.setPointSizeF(points);
            menu.setFont(font);
        }
        auto *row = new NodeMenuRowView(phone, 300, &menu);
        row->resize(row->sizeHint().width(), row->sizeHint().height());
        menu.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ASSERT_NE(row->versionLabel(), nullptr);
        EXPECT_EQ(row->detailLabel()->text(), QStringLiteral("192.0.2.23 · connected"));
        if (points == 0) {
            EXPECT_EQ(row->versionLabel()->text(), QStringLiteral("core v2026.12.1 · ui v2026.12.3"));
        }
        EXPECT_GT(row->versionLabel()->y(), row->detailLabel()->y()) << "the versions are beside the address";
        for (QLabel *label : row->findChildren<QLabel *>()) {
            const QString text = label->text();
            const qsizetype cut = text.indexOf(QChar(0x2026));
            EXPECT_FALSE(cut > 0 && cut + 1 < text.size() && text.at(cut - 1).isLetterOrNumber()
                && text.at(cut + 1).isLetterOrNumber())
                << text.toStdString();
        }
    }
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
