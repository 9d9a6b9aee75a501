#include "VantrelChatUI/ToolResultTextFormatter.h"

#include <gtest/gtest.h>

using namespace vantrel::chat;

TEST(ToolResultTextFormatter, FormatTable)
{
    struct Case
    {
        QString text;
        std::optional<QString> tool;
        QString expected;
    };
    const QString longError(300, QLatin1Char('e'));
    const QString exact(220, QLatin1Char('f'));
    const QString nodes = QStringLiteral(
        R"({"nodes":[{"name":"Studio","connected":false,"platform":"macos","version":"1.2","paired":false},{},{"displayName":"B","connected":true},{"nodeId":"c"},{"nodeId":"d"}]})");
    const Case cases[] = {
        { QStringLiteral("   "), std::nullopt, QString() },
        { QStringLiteral("  plain sentence \n"), std::nullopt, QStringLiteral("plain sentence") },
        { QStringLiteral("{broken"), std::nullopt, QStringLiteral("{broken") },
        { QStringLiteral(R"({"status":"ERROR"})"), std::nullopt, QStringLiteral("Error") },
        { QStringLiteral(R"({"status":"error","message":"bad\nthing"})"), std::nullopt, QStringLiteral("Error: bad") },
        { QStringLiteral(R"({"status":"pending","error":"   "})"), std::nullopt, QStringLiteral("Status: pending") },
        { QStringLiteral(R"({"ok":true,"message":"m"})"), std::nullopt, QStringLiteral("Done") },
        { QStringLiteral(R"({"ok":1})"), std::nullopt, QStringLiteral("Done") },
        { QStringLiteral(R"({"ok":false,"message":" m "})"), std::nullopt, QStringLiteral("m") },
        { QStringLiteral("{}"), std::nullopt, QString() },
        { QStringLiteral(R"({"error":"%1"})").arg(longError), std::nullopt,
            QStringLiteral("Error: ") + longError.left(217) + QStringLiteral("...") },
        { QStringLiteral(R"({"error":"%1"})").arg(exact), std::nullopt, QStringLiteral("Error: ") + exact },
        { QStringLiteral(R"({"error":"agent=a action=b: the reason"})"), std::nullopt,
            QStringLiteral("Error: the reason") },
        { QStringLiteral("[]"), std::nullopt, QStringLiteral("No items.") },
        { QStringLiteral("[1]"), std::nullopt, QStringLiteral("1 item.") },
        { QStringLiteral("[1,2]"), std::nullopt, QStringLiteral("2 items.") },
        { QStringLiteral(R"({"nodes":[]})"), QStringLiteral(" Nodes "), QStringLiteral("No nodes found.") },
        { nodes, QStringLiteral("nodes"),
            QStringLiteral("5 nodes found.\n\u2022 Studio - offline, macos, 1.2, pairing required\n\u2022 Node\n"
                           "\u2022 B - connected\n... +2 more") },
        { nodes, QStringLiteral("other"), QString() },
        { QStringLiteral(R"({"pending":[],"paired":[1]})"), QStringLiteral("nodes"),
            QStringLiteral("Pairing requests: 0 pending, 1 paired.") },
        { QStringLiteral(R"({"pending":[]})"), QStringLiteral("nodes"),
            QStringLiteral("No pending pairing requests.") },
        { QStringLiteral(R"({"pending":[1]})"), QStringLiteral("nodes"), QStringLiteral("1 pending pairing request.") },
        { QStringLiteral(R"({"pending":[]})"), QStringLiteral("exec"), QString() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolResultTextFormatter::format(c.text, c.tool), c.expected) << c.text.left(80).toStdString();
}
