// The texts and glyph names of the status menu's node rows.
#include "Vantrel/Pairing/NodeInfo.h"

#include <gtest/gtest.h>

using namespace vantrel;
namespace F = NodeMenuEntryFormatter;

namespace {

NodeInfo node(const QString &id)
{
    NodeInfo entry;
    entry.nodeId = id;
    return entry;
}

TEST(NodeMenuEntryFormatter, NamesAndStatusWords)
{
    NodeInfo gateway = node(QStringLiteral("gateway"));
    EXPECT_EQ(F::primaryName(gateway), QStringLiteral("Gateway"));
    gateway.displayName = QStringLiteral("   ");
    EXPECT_EQ(F::primaryName(gateway), QStringLiteral("Gateway"));
    gateway.displayName = QStringLiteral("  Studio ");
    EXPECT_EQ(F::primaryName(gateway), QStringLiteral("Studio"));
    gateway.paired = true;
    EXPECT_EQ(F::statusWord(gateway), QStringLiteral("disconnected"));
    NodeInfo other = node(QStringLiteral("n1"));
    other.displayName = QStringLiteral("  ");
    EXPECT_EQ(F::primaryName(other), QStringLiteral("n1"));
    EXPECT_EQ(F::statusWord(other), QStringLiteral("unpaired"));
}

TEST(NodeMenuEntryFormatter, PlatformAndVersionTable)
{
    struct Row
    {
        std::optional<QString> platform, family, version, core, ui;
        std::optional<QString> platformText;
        QStringList full, compact;
    };
    const QList<Row> rows {
        { QStringLiteral(" "), QStringLiteral("iPad"), {}, {}, {}, QStringLiteral("iPadOS"), {}, {} },
        { {}, {}, {}, {}, {}, {}, {}, {} },
        { QStringLiteral("linux"), {}, QStringLiteral("2026.2.1"), {}, {}, QStringLiteral("Linux"),
            { QStringLiteral("core v2026.2.1") }, { QStringLiteral("core 2026.2.1") } },
        { QStringLiteral("macos 15.1"), {}, QStringLiteral("2026.2.1"), {}, {}, QStringLiteral("macOS 15.1"),
            { QStringLiteral("ui v2026.2.1") }, { QStringLiteral("ui 2026.2.1") } },
        { {}, {}, {}, QStringLiteral("1.4.0 (build 212)"), QStringLiteral("v2.0"), {},
            { QStringLiteral("core v1.4.0"), QStringLiteral("ui v2.0") },
            { QStringLiteral("core 1.4.0"), QStringLiteral("ui v2.0") } },
        { {}, {}, {}, {}, QStringLiteral("V3"), {}, { QStringLiteral("ui V3") }, { QStringLiteral("ui V3") } },
        { {}, {}, {}, {}, QStringLiteral("1.2 (beta)"), {}, { QStringLiteral("ui v1.2 (beta)") },
            { QStringLiteral("ui 1.2 (beta)") } },
        { QStringLiteral("linux"), {}, QStringLiteral("7"), QStringLiteral(""), QStringLiteral(""),
            QStringLiteral("Linux"), { QStringLiteral("core v7") }, { QStringLiteral("core 7") } },
    };
    for (const Row &row : rows) {
        NodeInfo entry = node(QStringLiteral("n"));
        entry.platform = row.platform;
        entry.deviceFamily = row.family;
        entry.version = row.version;
        entry.coreVersion = row.core;
        entry.uiVersion = row.ui;
        SCOPED_TRACE(row.platform.value_or(QStringLiteral("-")).toStdString());
        EXPECT_EQ(F::platformText(entry), row.platformText);
        EXPECT_EQ(QStringList(F::versionLabels(entry, false)), row.full);
        EXPECT_EQ(QStringList(F::versionLabels(entry, true)), row.compact);
    }
}

TEST(NodeMenuEntryFormatter, SummaryAndDetail)
{
    NodeInfo gateway = node(QStringLiteral("gateway"));
    gateway.connected = true;
    gateway.remoteIp = QStringLiteral("10.0.0.2");
    gateway.platform = QStringLiteral("macos 15.1.2");
    EXPECT_EQ(F::summaryText(gateway), QStringLiteral("Gateway · connected · host 10.0.0.2 · macOS 15.1"));
    NodeInfo pixel = node(QStringLiteral("p"));
    pixel.paired = true;
    pixel.displayName = QStringLiteral("Pixel");
    pixel.remoteIp = QStringLiteral("192.168.1.20");
    pixel.platform = QStringLiteral("android 14");
    pixel.coreVersion = QStringLiteral("0.9.1 (42)");
    EXPECT_EQ(F::summaryText(pixel),
        QStringLiteral("Node: Pixel (192.168.1.20) · platform Android 14 · core 0.9.1 · status paired"));
    EXPECT_EQ(F::detailLeft(pixel), QStringLiteral("192.168.1.20 · paired"));
    pixel.remoteIp = QStringLiteral("  ");
    EXPECT_EQ(F::detailLeft(pixel), QStringLiteral("paired"));
    EXPECT_EQ(F::summaryText(pixel), QStringLiteral("Node: Pixel · platform Android 14 · core 0.9.1 · status paired"));
}

TEST(NodeMenuEntryFormatter, SymbolsAndTheAndroidMark)
{
    auto symbol = [](std::optional<QString> family, std::optional<QString> platform, const QString &id = {}) {
        NodeInfo entry = node(id.isEmpty() ? QStringLiteral("n") : id);
        entry.deviceFamily = family;
        entry.platform = platform;
        return F::leadingSymbol(entry);
    };
    EXPECT_EQ(symbol({}, {}, QStringLiteral("gateway")), QStringLiteral("antenna.radiowaves.left.and.right"));
    EXPECT_EQ(symbol(QStringLiteral("Watch"), QStringLiteral("ios 18")), QStringLiteral("iphone"));
    EXPECT_EQ(symbol({}, QStringLiteral("ipados 18")), QStringLiteral("cpu"));
    EXPECT_EQ(symbol(QStringLiteral("MacBook"), {}), QStringLiteral("laptopcomputer"));
    EXPECT_EQ(symbol(QStringLiteral("iPad"), {}), QStringLiteral("ipad"));
    EXPECT_EQ(symbol({}, {}), QStringLiteral("cpu"));
    // Without its glyph the gateway falls back; other names are their own fallback.
    NodeInfo gateway = node(QStringLiteral("gateway"));
    auto none = [](const QString &) { return false; };
    EXPECT_EQ(F::leadingSymbol(gateway, none), QStringLiteral("dot.radiowaves.left.and.right"));
    NodeInfo mac = node(QStringLiteral("m"));
    mac.platform = QStringLiteral("macos");
    EXPECT_EQ(F::leadingSymbol(mac, none), QStringLiteral("laptopcomputer"));

    NodeInfo android = node(QStringLiteral("a"));
    android.deviceFamily = QStringLiteral("  ANDROID ");
    EXPECT_TRUE(F::isAndroid(android));
    android.deviceFamily = QStringLiteral("Android tablet");
    EXPECT_FALSE(F::isAndroid(android));
    android.platform = QStringLiteral("android 14");
    EXPECT_TRUE(F::isAndroid(android));
}

} // namespace
