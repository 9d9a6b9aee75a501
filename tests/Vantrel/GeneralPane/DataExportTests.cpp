// The conversation export's file: sorted keys at every level, entries without a history, the
// reporting of lost histories, and an atomic owner-only write.
#include "Vantrel/GeneralPane/DataExport.h"
#include "VantrelProtocol/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

DataExport::SessionExport session(const QString &key)
{
    DataExport::SessionExport s;
    s.entry.key = key;
    return s;
}

} // namespace

TEST(DataExport, EmptyListIsAnEmptyArray)
{
    const auto data = DataExport::assemble({});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->trimmed(), QByteArray("[]"));
    EXPECT_EQ(DataExport::failureBeforeSaving({}), std::nullopt);
    EXPECT_EQ(DataExport::successStatus({}), QStringLiteral("Exported successfully"));
}

TEST(DataExport, EntriesAndSortedKeys)
{
    DataExport::SessionExport full = session(QStringLiteral("agent:main:main"));
    full.entry.displayName = QStringLiteral("Main");
    full.entry.updatedAt = 1700000000123.0;
    full.entry.model = QStringLiteral("claude");
    AnyCodable::Object inner { { QStringLiteral("zeta"), AnyCodable(qint64(1)) },
        { QStringLiteral("alpha"), AnyCodable(AnyCodable::Array { AnyCodable(true), AnyCodable(nullptr) }) } };
    AnyCodable::Object message { { QStringLiteral("role"), AnyCodable(QStringLiteral("user")) },
        { QStringLiteral("content"), AnyCodable(std::move(inner)) },
        { QStringLiteral("big"), AnyCodable(qint64(9007199254740993)) } };
    full.messages = QList<AnyCodable> { AnyCodable(std::move(message)) };
    DataExport::SessionExport bare = session(QStringLiteral("cron:job-1"));
    bare.historyError = QStringLiteral("chat.history: timed out");

    const auto data = DataExport::assemble({ full, bare });
    ASSERT_TRUE(data);
    const QByteArray text = *data;
    // Keys sorted at every level; the file is pretty-printed.
    EXPECT_LT(text.indexOf("\"displayName\""), text.indexOf("\"messages\""));
    EXPECT_LT(text.indexOf("\"messages\""), text.indexOf("\"model\""));
    EXPECT_LT(text.indexOf("\"model\""), text.indexOf("\"sessionKey\""));
    EXPECT_LT(text.indexOf("\"sessionKey\""), text.indexOf("\"updatedAt\""));
    EXPECT_LT(text.indexOf("\"alpha\""), text.indexOf("\"zeta\""));
    EXPECT_LT(text.indexOf("\"big\""), text.indexOf("\"content\""));
    EXPECT_TRUE(text.contains('\n'));
    // Large integers keep every digit.
    EXPECT_TRUE(text.contains("9007199254740993"));

    const auto parsed = protocol::Json::parse(text);
    ASSERT_TRUE(parsed && parsed->isArray());
    const auto &array = parsed->asArray();
    ASSERT_EQ(array.size(), 2u);
    const auto &second = array[1].asObject();
    EXPECT_EQ(second.at(QStringLiteral("displayName")).asString(), QStringLiteral("cron:job-1"));
    EXPECT_EQ(second.at(QStringLiteral("sessionKey")).asString(), QStringLiteral("cron:job-1"));
    EXPECT_FALSE(second.contains(QStringLiteral("messages")));
    EXPECT_FALSE(second.contains(QStringLiteral("model")));
    EXPECT_FALSE(second.contains(QStringLiteral("updatedAt")));
    EXPECT_EQ(array[0].asObject().at(QStringLiteral("messages")).asArray().size(), 1u);
}

TEST(DataExport, LostHistoriesAreReported)
{
    DataExport::SessionExport ok = session(QStringLiteral("a"));
    ok.messages = QList<AnyCodable> {};
    DataExport::SessionExport lost = session(QStringLiteral("b"));
    lost.historyError = QStringLiteral("chat.history: UNAVAILABLE");
    DataExport::SessionExport noList = session(QStringLiteral("c"));

    EXPECT_EQ(DataExport::failureBeforeSaving({ ok, lost, noList }), std::nullopt);
    EXPECT_EQ(DataExport::successStatus({ ok, lost, noList }),
        QStringLiteral("Exported with 1 conversation(s) missing messages"));
    EXPECT_EQ(DataExport::successStatus({ ok, noList }), QStringLiteral("Exported successfully"));
    EXPECT_EQ(
        DataExport::failureBeforeSaving({ lost, lost }), QStringLiteral("Export failed: chat.history: UNAVAILABLE"));
}

TEST(DataExport, WritesAtomicallyForTheOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("export.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        old.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    EXPECT_EQ(DataExport::writeFile(path, "[]\n"), std::nullopt);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("[]\n"));
    EXPECT_EQ(written.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    EXPECT_EQ(dir.path() + QStringLiteral("/export.json"), path);

    // A folder that does not exist: a clear error, nothing written.
    const auto error = DataExport::writeFile(dir.filePath(QStringLiteral("missing/export.json")), "[]");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}
