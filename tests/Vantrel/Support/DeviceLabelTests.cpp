#include "Vantrel/Support/DeviceModelCatalog.h"
#include "Vantrel/Support/PlatformLabelFormatter.h"

#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
QString writeFile(const test::IsolatedEnvironment &env, const char *name, const char *json)
{
    const QString path = env.path(QString::fromUtf8(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(json);
    return path;
}
} // namespace

TEST(DeviceModelCatalog, TablesAndPresentations)
{
    test::IsolatedEnvironment env;
    const QString first
        = writeFile(env, "ios.json", R"({"Dup1,1":"From iOS","Arr1,1":["  Name A ","","Name B"],"Blank1,1":"   "})");
    const QString second = writeFile(env, "mac.json", R"({"Dup1,1":"From Mac","Mac99,1":"MacBook Test"})");
    const QString broken = writeFile(env, "bad.json", R"({"X1,1":42})");
    const auto table
        = DeviceModelCatalog::loadTable({ first, second, broken, env.path(QStringLiteral("missing.json")) });
    EXPECT_EQ(table.value(QStringLiteral("Dup1,1")), QStringLiteral("From iOS"));
    EXPECT_EQ(table.value(QStringLiteral("Arr1,1")), QStringLiteral("Name A / Name B"));
    EXPECT_FALSE(table.contains(QStringLiteral("Blank1,1")));
    EXPECT_FALSE(table.contains(QStringLiteral("X1,1")));

    using DeviceModelCatalog::presentation;
    auto p = presentation(QStringLiteral("Mac"), QStringLiteral("Mac42,1"), table);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, QStringLiteral("Mac (Mac42,1)"));
    EXPECT_EQ(p->symbol, QStringLiteral("laptopcomputer"));
    p = presentation(QStringLiteral("Mac"), QStringLiteral("Mac99,1"), table);
    EXPECT_EQ(p->title, QStringLiteral("MacBook Test"));
    EXPECT_EQ(p->symbol, QStringLiteral("laptopcomputer"));
    p = presentation(QStringLiteral("iOS"), QStringLiteral("Blank1,1"), table);
    EXPECT_EQ(p->title, QStringLiteral("iOS (Blank1,1)"));
    EXPECT_EQ(presentation(QStringLiteral("x"), QStringLiteral("MacBookPro18,3"), {})->symbol,
        QStringLiteral("laptopcomputer"));
    EXPECT_EQ(presentation(std::nullopt, QStringLiteral("AudioAccessory5,1"), {})->symbol, QStringLiteral("speaker"));
    p = presentation(QStringLiteral(" Linux "), std::nullopt, table);
    EXPECT_EQ(p->title, QStringLiteral("Linux"));
    EXPECT_EQ(p->symbol, QStringLiteral("cpu"));
    EXPECT_FALSE(presentation(QStringLiteral("  "), std::nullopt, table));

    // The shipped tables load from the resources.
    EXPECT_EQ(DeviceModelCatalog::presentation(QStringLiteral("iPhone"), QStringLiteral("iPhone16,1"))->title,
        QStringLiteral("iPhone 15 Pro"));
}

TEST(PlatformLabelFormatter, Labels)
{
    using PlatformLabelFormatter::pretty;
    const std::pair<const char *, std::optional<const char *>> cases[] = {
        { "macos 15.4.1", "macOS 15.4" },
        { "  iOS 18  ", "iOS 18" },
        { "freebsd", "Freebsd" },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "linux 6.1.0-13 amd64", "Linux 6.1" },
        { "ipados\t17.2", "iPadOS 17.2" },
    };
    for (const auto &[raw, expected] : cases) {
        const auto label = pretty(QString::fromUtf8(raw));
        if (expected)
            EXPECT_EQ(label, QString::fromUtf8(*expected)) << raw;
        else
            EXPECT_FALSE(label) << raw;
    }
}
