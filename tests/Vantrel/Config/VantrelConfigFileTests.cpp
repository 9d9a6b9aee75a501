#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Support/FileNotices.h"
#include "VantrelProtocol/Json.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vantrel;
using namespace vantrel::test;
using protocol::AnyCodable;

namespace {

class ConfigFileTest : public ::testing::Test
{
protected:
    IsolatedEnvironment environment;
    ConfigHooksGuard hooks { fixedHooks() };

    void SetUp() override
    {
        if (auto *recorder = LogRecorder::instance())
            recorder->clear();
    }

    QString configPath() const { return VantrelPaths::configURL(); }
    QStringList logLines() const
    {
        return LogRecorder::instance() ? LogRecorder::instance()->lines(QStringLiteral("ai.vantrel::config"))
                                       : QStringList();
    }

    std::vector<AnyCodable> auditLines() const
    {
        std::vector<AnyCodable> lines;
        const QByteArray bytes = readAll(VantrelConfigFile::auditLogPath());
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            auto value = protocol::Json::parse(line);
            EXPECT_TRUE(value && value->isObject()) << line.toStdString();
            if (value)
                lines.push_back(*value);
        }
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\n'));
        return lines;
    }

    static ConfigRoot parse(const char *json) { return protocol::Json::parse(QByteArrayView(json))->asObject(); }

    // The size of the text a save of this root writes, with the fixed hooks.
    static qsizetype writtenSize(ConfigRoot root)
    {
        root.insert_or_assign(QStringLiteral("meta"),
            AnyCodable(AnyCodable::Object { { QStringLiteral("lastTouchedAt"), AnyCodable("2025-01-31T08:30:00Z") },
                { QStringLiteral("lastTouchedVersion"), AnyCodable("1.2.3") } }));
        return protocol::Json::serialize(AnyCodable(root), protocol::Json::Format::Pretty)->size();
    }

    // A root whose written text is exactly the given size.
    static ConfigRoot rootOfSize(qsizetype size)
    {
        ConfigRoot root { { QStringLiteral("pad"), AnyCodable(QString()) } };
        const qsizetype base = writtenSize(root);
        root.insert_or_assign(QStringLiteral("pad"), AnyCodable(QString(size - base, QLatin1Char('x'))));
        EXPECT_EQ(writtenSize(root), size);
        return root;
    }

    // A previous file of the given size that carries "meta".
    void writePreviousWithMeta(qsizetype size)
    {
        QByteArray text = R"({"meta":{},"pad":""})";
        text.insert(text.size() - 2, QByteArray(size - text.size(), 'y'));
        ASSERT_EQ(text.size(), size);
        writeFile(configPath(), text);
    }
};

} // namespace

TEST_F(ConfigFileTest, MissingFileReadsEmptyWithoutALog)
{
    EXPECT_TRUE(VantrelConfigFile::loadDict().empty());
    EXPECT_TRUE(logLines().isEmpty());
}

// Readers on the registration loop ask many times a second; each still sees every change,
// also one made within the same tick of the file clock, in place or by a new file.
TEST_F(ConfigFileTest, EveryChangeIsReadAlsoRightAfterARead)
{
    writeFile(configPath(), R"({"gateway":{"port":18001}})");
    EXPECT_EQ(VantrelConfigFile::gatewayPort(), 18001);
    EXPECT_EQ(VantrelConfigFile::gatewayPort(), 18001);
    writeFile(configPath(), R"({"gateway":{"port":18002}})"); // same size, same file
    EXPECT_EQ(VantrelConfigFile::gatewayPort(), 18002);
    ASSERT_TRUE(VantrelConfigFile::saveDict(parse(R"({"gateway":{"port":18003}})")).ok());
    EXPECT_EQ(VantrelConfigFile::gatewayPort(), 18003);
    QFile::remove(configPath());
    EXPECT_EQ(VantrelConfigFile::gatewayPort(), std::nullopt);
}

TEST_F(ConfigFileTest, NonObjectRootReadsEmptyWithAWarning)
{
    writeFile(configPath(), "[1,2]");
    EXPECT_TRUE(VantrelConfigFile::loadDict().empty());
    if (!LogRecorder::instance())
        GTEST_SKIP() << "another log backend is installed";
    EXPECT_EQ(logLines(), QStringList { QStringLiteral("warning: config JSON root invalid") });
}

TEST_F(ConfigFileTest, Json5IsReadAndWrittenBackAsStrictJson)
{
    writeFile(configPath(), "// hand edited\n{gateway: {mode: 'local', port: 0x4965,}, b: 1, a: [1,],}\n");
    const ConfigRoot root = VantrelConfigFile::loadDict();
    EXPECT_EQ(AnyCodable(root), AnyCodable(parse(R"({"gateway":{"mode":"local","port":18789},"b":1,"a":[1]})")));
    if (LogRecorder::instance()) {
        EXPECT_EQ(logLines(), QStringList { QStringLiteral("notice: config parsed with JSON5 decoder") });
    }

    ASSERT_EQ(VantrelConfigFile::saveDict(root).status, ConfigSaveOutcome::Status::written);
    const QByteArray expected = "{\n"
                                "  \"a\": [\n"
                                "    1\n"
                                "  ],\n"
                                "  \"b\": 1,\n"
                                "  \"gateway\": {\n"
                                "    \"mode\": \"local\",\n"
                                "    \"port\": 18789\n"
                                "  },\n"
                                "  \"meta\": {\n"
                                "    \"lastTouchedAt\": \"2025-01-31T08:30:00Z\",\n"
                                "    \"lastTouchedVersion\": \"1.2.3\"\n"
                                "  }\n"
                                "}";
    EXPECT_EQ(readAll(configPath()), expected);
    // A JSON5 file is still a readable previous file: it is not copied aside.
    EXPECT_TRUE(QDir(environment.path(QStringLiteral("state"))).entryList({ QStringLiteral("*.bak-*") }).isEmpty());
}

TEST_F(ConfigFileTest, FirstSaveStampsWritesPrivatelyAndAudits)
{
    ConfigRoot root
        = parse(R"({"gateway":{"mode":" remote ","auth":{"token":"t"}},"meta":{"keep":true,"lastTouchedAt":"old"}})");
    ASSERT_EQ(VantrelConfigFile::saveDict(root).status, ConfigSaveOutcome::Status::written);

    const auto written = protocol::Json::parse(readAll(configPath()));
    ASSERT_TRUE(written);
    const AnyCodable *meta = written->find(QStringLiteral("meta"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta,
        AnyCodable(parse(R"({"keep":true,"lastTouchedAt":"2025-01-31T08:30:00Z","lastTouchedVersion":"1.2.3"})")));
    EXPECT_FALSE(readAll(configPath()).endsWith('\n'));

    // The file can hold secrets, and so can its folder.
    EXPECT_EQ(fileMode(configPath()), 0600u);
    EXPECT_EQ(fileMode(environment.path(QStringLiteral("state"))), 0700u);
    EXPECT_EQ(fileMode(environment.path(QStringLiteral("state/logs"))), 0700u);
    EXPECT_EQ(fileMode(VantrelConfigFile::auditLogPath()), 0600u);

    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 1u);
    const AnyCodable &line = lines[0];
    const auto text = [&](const char *key) { return line.find(QString::fromUtf8(key)); };
    EXPECT_EQ(*text("ts"), AnyCodable("2025-01-31T08:30:00Z"));
    EXPECT_EQ(*text("source"), AnyCodable("macos-vantrel-config-file"));
    EXPECT_EQ(*text("event"), AnyCodable("config.write"));
    EXPECT_EQ(*text("pid"), AnyCodable(qint64(QCoreApplication::applicationPid())));
    ASSERT_TRUE(text("argv")->isArray());
    EXPECT_EQ(text("argv")->asArray().at(0), AnyCodable(QCoreApplication::arguments().at(0)));
    EXPECT_LE(text("argv")->asArray().size(), 8u);
    EXPECT_EQ(*text("result"), AnyCodable("success"));
    EXPECT_EQ(*text("configPath"), AnyCodable(configPath()));
    EXPECT_EQ(*text("existsBefore"), AnyCodable(false));
    EXPECT_EQ(*text("previousBytes"), AnyCodable());
    EXPECT_EQ(*text("nextBytes"), AnyCodable(qint64(readAll(configPath()).size())));
    EXPECT_EQ(*text("hasMetaBefore"), AnyCodable(false));
    EXPECT_EQ(*text("hasMetaAfter"), AnyCodable(true));
    EXPECT_EQ(*text("gatewayModeBefore"), AnyCodable());
    EXPECT_EQ(*text("gatewayModeAfter"), AnyCodable("remote"));
    EXPECT_EQ(*text("suspicious"), AnyCodable(AnyCodable::Array {}));
    EXPECT_EQ(text("error"), nullptr);
    EXPECT_EQ(line.asObject().size(), 15u);
}

TEST_F(ConfigFileTest, SaveKeepsTheModeOfTheFileItReplaces)
{
    writeFile(configPath(), R"({"meta":{}})");
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_EQ(VantrelConfigFile::saveDict({}).status, ConfigSaveOutcome::Status::written);
    EXPECT_EQ(fileMode(configPath()), 0640u);
    // Other files of the folder are left alone (no temporary file remains).
    EXPECT_EQ(QDir(QFileInfo(configPath()).absolutePath()).entryList(QDir::Files),
        QStringList { QStringLiteral("vantrel.json") });
}

TEST_F(ConfigFileTest, SaveRemovesTheLeftoverOfAKilledSaveAndNothingElse)
{
    writeFile(configPath(), R"({"meta":{}})");
    const QString folder = QFileInfo(configPath()).absolutePath();
    // What a save killed before its rename leaves: a full copy, token included.
    writeFile(configPath() + QStringLiteral(".tmp-Q1w2E3"), R"({"gateway":{"auth":{"token":"old"}}})");
    writeFile(folder + QStringLiteral("/vantrel.json.tmp-mine"), "kept: not our pattern");
    writeFile(folder + QStringLiteral("/notes.txt"), "kept");
    ASSERT_EQ(VantrelConfigFile::saveDict(parse(R"({"a":1})")).status, ConfigSaveOutcome::Status::written);
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files,
        (QStringList {
            QStringLiteral("notes.txt"), QStringLiteral("vantrel.json"), QStringLiteral("vantrel.json.tmp-mine") }));
    EXPECT_EQ(VantrelConfigFile::loadDict().at(QStringLiteral("a")), AnyCodable(1));
}

TEST_F(ConfigFileTest, SaveThroughASymbolicLinkReplacesItsTarget)
{
    const QString target = environment.path(QStringLiteral("elsewhere/real.json"));
    writeFile(target, R"({"meta":{}})");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QDir().mkpath(QFileInfo(configPath()).absolutePath());
    ASSERT_TRUE(QFile::link(target, configPath()));
    ASSERT_EQ(VantrelConfigFile::saveDict(parse(R"({"a":1})")).status, ConfigSaveOutcome::Status::written);
    EXPECT_TRUE(QFileInfo(configPath()).isSymLink());
    EXPECT_EQ(VantrelConfigFile::loadDict().at(QStringLiteral("a")), AnyCodable(1));
    EXPECT_EQ(fileMode(target), 0640u);
}

TEST_F(ConfigFileTest, AnomalyFlags)
{
    struct Case
    {
        const char *name;
        qsizetype previousSize; // 0: no previous file
        qsizetype nextSize;
        QStringList flags;
    };
    const std::vector<Case> cases = {
        { "first save", 0, 300, {} },
        { "600 to 299", 600, 299, { QStringLiteral("size-drop:600->299") } },
        { "1000 to 499", 1000, 499, { QStringLiteral("size-drop:1000->499") } },
        { "1000 to 500", 1000, 500, {} },
        { "511 to small", 511, 120, {} },
        { "512 to 255", 512, 255, { QStringLiteral("size-drop:512->255") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(configPath());
        QFile::remove(VantrelConfigFile::auditLogPath());
        if (c.previousSize > 0)
            writePreviousWithMeta(c.previousSize);
        ASSERT_EQ(VantrelConfigFile::saveDict(rootOfSize(c.nextSize)).status, ConfigSaveOutcome::Status::written);
        const auto lines = auditLines();
        ASSERT_EQ(lines.size(), 1u);
        AnyCodable::Array expected;
        for (const QString &flag : c.flags)
            expected.emplace_back(flag);
        EXPECT_EQ(*lines[0].find(QStringLiteral("suspicious")), AnyCodable(expected));
        EXPECT_EQ(*lines[0].find(QStringLiteral("nextBytes")), AnyCodable(qint64(c.nextSize)));
    }
}

TEST_F(ConfigFileTest, RemovingTheGatewayModeIsFlaggedButWritten)
{
    for (const char *next : { R"({"gateway":{}})", R"({"gateway":{"mode":"  "}})" }) {
        writeFile(configPath(), R"({"meta":{},"gateway":{"mode":"local"}})");
        if (auto *recorder = LogRecorder::instance())
            recorder->clear();
        ASSERT_EQ(VantrelConfigFile::saveDict(parse(next)).status, ConfigSaveOutcome::Status::written);
        EXPECT_FALSE(VantrelConfigFile::gatewayMode(VantrelConfigFile::loadDict()).has_value());
        if (LogRecorder::instance()) {
            EXPECT_TRUE(logLines().contains(
                QStringLiteral("warning: config write anomaly (gateway-mode-removed) at ") + configPath()))
                << logLines().join(QLatin1Char('\n')).toStdString();
        }
    }
    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(*lines[1].find(QStringLiteral("gatewayModeBefore")), AnyCodable("local"));
    EXPECT_EQ(*lines[1].find(QStringLiteral("gatewayModeAfter")), AnyCodable());
}

TEST_F(ConfigFileTest, UnparsableFileIsCopiedAsideBeforeItIsReplaced)
{
    const QByteArray broken = "{\"gateway\": {\"mode\": \"local\", oops}\n";
    writeFile(configPath(), broken);
    QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QList<FileNotices::Notice> told;
    // Only this test's files: notices of earlier ones wait for the first teller.
    FileNotices::setTeller([&told, this](const FileNotices::Notice &notice) {
        if (notice.body.contains(configPath()))
            told.append(notice);
    });
    const auto restore = qScopeGuard([] { FileNotices::setTeller({}); });

    // A read-modify-write: the load sees nothing usable.
    ConfigRoot root = VantrelConfigFile::loadDict();
    EXPECT_TRUE(root.empty());
    root.insert_or_assign(
        QStringLiteral("browser"), AnyCodable(AnyCodable::Object { { QStringLiteral("enabled"), AnyCodable(true) } }));
    ASSERT_EQ(VantrelConfigFile::saveDict(root).status, ConfigSaveOutcome::Status::written);
    ASSERT_EQ(VantrelConfigFile::saveDict(root).status, ConfigSaveOutcome::Status::written); // no second copy

    const QString copyPath = configPath() + QStringLiteral(".bak-20250131T083000Z");
    EXPECT_EQ(readAll(copyPath), broken);
    EXPECT_EQ(fileMode(copyPath), 0600u);
    EXPECT_EQ(QDir(QFileInfo(configPath()).absolutePath()).entryList({ QStringLiteral("*.bak-*") }).size(), 1);
    // Told once that it cannot be read, and once where its copy is.
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.at(1).body.contains(copyPath)) << told.at(1).body.toStdString();
    EXPECT_TRUE(VantrelConfigFile::browserControlEnabled(false));

    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(*lines[0].find(QStringLiteral("suspicious")),
        AnyCodable(AnyCodable::Array { AnyCodable("missing-meta-before-write") }));
    EXPECT_EQ(*lines[0].find(QStringLiteral("existsBefore")), AnyCodable(true));
    EXPECT_EQ(*lines[0].find(QStringLiteral("previousBytes")), AnyCodable(qint64(broken.size())));
    if (LogRecorder::instance()) {
        const QStringList logs = logLines();
        EXPECT_TRUE(logs.contains(QStringLiteral("warning: config unreadable, kept a copy before replacing it")))
            << logs.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ConfigFileTest, OversizedFileIsRefusedAndKeptAside)
{
    writeFile(configPath(), "{}");
    const qint64 huge = 33 * 1024 * 1024;
    ASSERT_TRUE(QFile::resize(configPath(), huge)); // sparse: costs no disk
    EXPECT_TRUE(VantrelConfigFile::loadDict().empty());
    if (LogRecorder::instance()) {
        EXPECT_EQ(
            logLines(), QStringList { QStringLiteral("warning: config read failed: the file is larger than 32 MB") });
    }
    ASSERT_EQ(VantrelConfigFile::saveDict({}).status, ConfigSaveOutcome::Status::written);
    EXPECT_EQ(QFileInfo(configPath() + QStringLiteral(".bak-20250131T083000Z")).size(), huge);
    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(*lines[0].find(QStringLiteral("existsBefore")), AnyCodable(false));
}

// A file too large or not a configuration at all is read (or even parsed) once per change of
// the file, however often the configuration is asked for, and the user hears of it once; a
// usable file afterwards lets a later breakage be told again.
TEST_F(ConfigFileTest, AnUnusableFileIsReadOncePerChangeAndToldOnce)
{
    if (!LogRecorder::instance())
        GTEST_SKIP() << "another log backend is installed";
    ConfigFileHooks settledHooks = fixedHooks();
    // The file counts as left alone since it was written: one read is final.
    settledHooks.now = [] { return QDateTime::currentDateTimeUtc().addSecs(3600); };
    ConfigHooksGuard settled(settledHooks);
    QList<FileNotices::Notice> told;
    // Only this test's files: notices of earlier ones wait for the first teller.
    FileNotices::setTeller([&told, this](const FileNotices::Notice &notice) {
        if (notice.body.contains(configPath()))
            told.append(notice);
    });
    const auto restore = qScopeGuard([] { FileNotices::setTeller({}); });

    const qint64 bigPart = 30 * 1024 * 1024;
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> write;
        QString log;
    };
    const Case cases[] = {
        { "larger than 32 MB",
            [](const QString &path) {
                writeFile(path, "{}");
                ASSERT_TRUE(QFile::resize(path, 33 * 1024 * 1024)); // sparse: costs no disk
            },
            QStringLiteral("warning: config read failed: the file is larger than 32 MB") },
        { "30 MB that do not parse",
            [bigPart](const QString &path) { writeFile(path, "{\"pad\": \"" + QByteArray(bigPart, 'x')); },
            QStringLiteral("warning: config JSON root invalid") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Usable first, so that this breakage is news.
        writeFile(configPath(), R"({"gateway":{"port":18000}})");
        EXPECT_EQ(VantrelConfigFile::gatewayPort(), 18000);
        told.clear();
        LogRecorder::instance()->clear();
        c.write(configPath());
        const quint64 readsBefore = VantrelConfigFile::readCount();
        for (int access = 0; access < 40; ++access) {
            EXPECT_TRUE(VantrelConfigFile::loadDict().empty());
            EXPECT_EQ(VantrelConfigFile::gatewayPort(), std::nullopt);
        }
        EXPECT_EQ(logLines().count(c.log), 1) << logLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_LE(VantrelConfigFile::readCount() - readsBefore, 1u);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().body.contains(configPath())) << told.first().body.toStdString();

        // Replaced by another file of the same size: read again, not told again.
        const QString other = configPath() + QStringLiteral(".other");
        ASSERT_TRUE(QFile::copy(configPath(), other));
        ASSERT_TRUE(QFile::remove(configPath()));
        ASSERT_TRUE(QFile::rename(other, configPath()));
        for (int access = 0; access < 10; ++access)
            EXPECT_TRUE(VantrelConfigFile::loadDict().empty());
        EXPECT_EQ(logLines().count(c.log), 2);
        EXPECT_EQ(told.size(), 1);

        // Usable again, and then broken again: told again.
        writeFile(configPath(), R"({"gateway":{"port":18001}})");
        EXPECT_EQ(VantrelConfigFile::gatewayPort(), 18001);
        c.write(configPath());
        EXPECT_TRUE(VantrelConfigFile::loadDict().empty());
        EXPECT_EQ(told.size(), 2);
    }
}

TEST_F(ConfigFileTest, SameRootTwiceInOneSecondChangesNothing)
{
    const ConfigRoot root = parse(R"({"z":1,"a":{"y":[true,null],"b":"c"}})");
    ASSERT_EQ(VantrelConfigFile::saveDict(root).status, ConfigSaveOutcome::Status::written);
    const QByteArray first = readAll(configPath());
    ASSERT_EQ(VantrelConfigFile::saveDict(root).status, ConfigSaveOutcome::Status::written);
    EXPECT_EQ(readAll(configPath()), first);
    EXPECT_EQ(auditLines().size(), 2u);
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheFileAndAuditsTheFailure)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        ConfigRoot root;
    };
    const QString blocker = environment.path(QStringLiteral("blocker"));
    const std::vector<Case> cases = {
        { "folder cannot be created",
            [&] {
                writeFile(blocker, "file");
                qputenv("VANTREL_CONFIG_PATH", (blocker + QStringLiteral("/vantrel.json")).toUtf8());
            },
            {} },
        { "value JSON cannot hold", [] {},
            { { QStringLiteral("n"), AnyCodable(std::numeric_limits<double>::quiet_NaN()) } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QFile::remove(VantrelConfigFile::auditLogPath());
        if (auto *recorder = LogRecorder::instance())
            recorder->clear();
        const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(c.root);
        EXPECT_EQ(outcome.status, ConfigSaveOutcome::Status::failed);
        EXPECT_FALSE(outcome.message.isEmpty());
        EXPECT_FALSE(QFile::exists(configPath()));
        const auto lines = auditLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(*lines[0].find(QStringLiteral("result")), AnyCodable("failed"));
        EXPECT_EQ(*lines[0].find(QStringLiteral("nextBytes")), AnyCodable());
        EXPECT_EQ(*lines[0].find(QStringLiteral("suspicious")), AnyCodable(AnyCodable::Array {}));
        EXPECT_EQ(*lines[0].find(QStringLiteral("hasMetaAfter")), AnyCodable(true));
        EXPECT_EQ(*lines[0].find(QStringLiteral("error")), AnyCodable(outcome.message));
        if (LogRecorder::instance()) {
            EXPECT_EQ(logLines(), QStringList { QStringLiteral("error: config save failed: ") + outcome.message });
        }
        qputenv("VANTREL_CONFIG_PATH", environment.path(QStringLiteral("state/vantrel.json")).toUtf8());
    }
}

TEST_F(ConfigFileTest, NixModeWritesNothingAndSaysReadOnly)
{
    ConfigFileHooks nix = fixedHooks();
    nix.isNixMode = [] { return true; };
    nix.isRunningTests = [] { return false; };
    {
        ConfigHooksGuard guard(nix);
        const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(parse(R"({"a":1})"));
        EXPECT_EQ(outcome.status, ConfigSaveOutcome::Status::readOnly);
        EXPECT_FALSE(outcome.ok());
        EXPECT_FALSE(QFile::exists(configPath()));
        EXPECT_FALSE(QFile::exists(VantrelConfigFile::auditLogPath()));
    }
    // Under tests the Nix switch does not stop writes.
    nix.isRunningTests = [] { return true; };
    ConfigHooksGuard guard(nix);
    EXPECT_EQ(VantrelConfigFile::saveDict(parse(R"({"a":1})")).status, ConfigSaveOutcome::Status::written);
}

TEST_F(ConfigFileTest, GatewayPort)
{
    struct Case
    {
        const char *gateway; // JSON of the "gateway" member; nullptr: no member
        std::optional<qint64> port;
        std::optional<int> usable;
    };
    const Case cases[] = {
        { R"({"port":18789})", 18789, 18789 },
        { R"({"port":18789.9})", 18789, 18789 },
        { R"({"port":" 18789 "})", 18789, 18789 },
        { R"({"port":"+80"})", 80, 80 },
        { R"({"port":0})", std::nullopt, std::nullopt },
        { R"({"port":-1})", std::nullopt, std::nullopt },
        { R"({"port":"abc"})", std::nullopt, std::nullopt },
        { R"({"port":"18789x"})", std::nullopt, std::nullopt },
        { R"({"port":"-5"})", std::nullopt, std::nullopt },
        { R"({"port":true})", std::nullopt, std::nullopt },
        { R"({"port":"99999999999999999999999"})", std::nullopt, std::nullopt },
        { R"({"port":70000})", 70000, std::nullopt },
        { R"({"port":65535})", 65535, 65535 },
        { R"("not an object")", std::nullopt, std::nullopt },
        { nullptr, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gateway ? c.gateway : "no gateway");
        writeFile(configPath(), c.gateway ? QByteArray("{\"gateway\":") + c.gateway + "}" : QByteArray("{}"));
        EXPECT_EQ(VantrelConfigFile::gatewayPort(), c.port);
        QString problem;
        EXPECT_EQ(VantrelConfigFile::usableGatewayPort(&problem), c.usable);
        // A present port that cannot be used is reported, not silently dropped.
        EXPECT_EQ(problem.isEmpty(), !(c.port && !c.usable));
    }
}

TEST_F(ConfigFileTest, HostKey)
{
    const std::vector<std::pair<QString, QString>> cases = {
        { QStringLiteral(" Studio.Local "), QStringLiteral("studio") },
        { QStringLiteral(".local"), QStringLiteral("local") },
        { QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.7") },
        { QStringLiteral("  "), QString() },
        { QStringLiteral("MyMac.Local"), QStringLiteral("mymac") },
        { QStringLiteral("mymac"), QStringLiteral("mymac") },
        { QStringLiteral("FE80::1"), QStringLiteral("fe80::1") },
        { QStringLiteral("..."), QStringLiteral("...") },
    };
    for (const auto &[host, key] : cases)
        EXPECT_EQ(VantrelConfigFile::hostKey(host), key) << host.toStdString();
}

TEST_F(ConfigFileTest, SetRemoteGatewayUrl)
{
    struct Case
    {
        const char *name;
        const char *before; // file content; nullptr: no file
        QString host;
        std::optional<qint64> port;
        ConfigSaveOutcome::Status status;
        const char *url; // gateway.remote.url afterwards; nullptr: unchanged / no file
    };
    const std::vector<Case> cases = {
        { "no port", nullptr, QStringLiteral("h"), std::nullopt, ConfigSaveOutcome::Status::skipped, nullptr },
        { "port 0", nullptr, QStringLiteral("h"), 0, ConfigSaveOutcome::Status::skipped, nullptr },
        { "blank host", nullptr, QStringLiteral("  "), 1, ConfigSaveOutcome::Status::skipped, nullptr },
        { "no URL yet", nullptr, QStringLiteral(" h "), 18789, ConfigSaveOutcome::Status::written, "ws://h:18789" },
        { "keeps wss", R"({"gateway":{"remote":{"url":"wss://a:1"},"mode":"remote"}})", QStringLiteral("b"), 2,
            ConfigSaveOutcome::Status::written, "wss://b:2" },
        { "unparsable URL", R"({"gateway":{"remote":{"url":"::"}}})", QStringLiteral("b"), 2,
            ConfigSaveOutcome::Status::written, "ws://b:2" },
        { "gateway not an object", R"({"gateway":5})", QStringLiteral("b"), 3, ConfigSaveOutcome::Status::written,
            "ws://b:3" },
        { "IPv6 literal", nullptr, QStringLiteral("fe80::1"), 4, ConfigSaveOutcome::Status::written,
            "ws://[fe80::1]:4" },
        { "port out of range", nullptr, QStringLiteral("h"), 70000, ConfigSaveOutcome::Status::invalid, nullptr },
        { "host with a path", nullptr, QStringLiteral("evil/x?"), 1, ConfigSaveOutcome::Status::invalid, nullptr },
        { "host with user info", nullptr, QStringLiteral("u@h"), 1, ConfigSaveOutcome::Status::invalid, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(configPath());
        if (c.before)
            writeFile(configPath(), c.before);
        const ConfigSaveOutcome outcome = VantrelConfigFile::setRemoteGatewayUrl(c.host, c.port);
        EXPECT_EQ(outcome.status, c.status);
        if (!c.url) {
            if (c.before) {
                EXPECT_EQ(readAll(configPath()), QByteArray(c.before));
            } else {
                EXPECT_FALSE(QFile::exists(configPath()));
            }
            continue;
        }
        const ConfigRoot root = VantrelConfigFile::loadDict();
        const AnyCodable *url = AnyCodable(root)
                                    .find(QStringLiteral("gateway"))
                                    ->find(QStringLiteral("remote"))
                                    ->find(QStringLiteral("url"));
        ASSERT_TRUE(url);
        EXPECT_EQ(*url, AnyCodable(c.url));
    }
}

TEST_F(ConfigFileTest, ClearRemoteGatewayUrl)
{
    struct Case
    {
        const char *before;
        const char *after; // the root without "meta"
    };
    const Case cases[] = {
        { R"({"gateway":{"remote":{"url":"ws://h:1"}}})", R"({})" },
        { R"({"gateway":{"mode":"remote","remote":{"url":"ws://h:1"}}})", R"({"gateway":{"mode":"remote"}})" },
        { R"({"gateway":{"remote":{"url":"ws://h:1","token":"t"}}})", R"({"gateway":{"remote":{"token":"t"}}})" },
        { R"({"gateway":{"port":1}})", R"({"gateway":{"port":1}})" },
        { R"({"gateway":"odd","x":1})", R"({"x":1})" },
        { R"({})", R"({})" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        writeFile(configPath(), c.before);
        QFile::remove(VantrelConfigFile::auditLogPath());
        EXPECT_EQ(VantrelConfigFile::clearRemoteGatewayUrl().status, ConfigSaveOutcome::Status::written);
        ConfigRoot root = VantrelConfigFile::loadDict();
        EXPECT_EQ(root.erase(QStringLiteral("meta")), 1u); // always stamped
        EXPECT_EQ(AnyCodable(root), AnyCodable(parse(c.after)));
        EXPECT_EQ(auditLines().size(), 1u); // always audited
    }
}

TEST_F(ConfigFileTest, BrowserControlEnabled)
{
    const std::vector<std::tuple<const char *, bool, bool>> cases = {
        { R"({"browser":{"enabled":true}})", false, true },
        { R"({"browser":{"enabled":false}})", true, false },
        { R"({"browser":{"enabled":"yes"}})", true, true },
        { R"({"browser":true})", false, false },
        { R"({})", true, true },
    };
    for (const auto &[content, defaultValue, expected] : cases) {
        writeFile(configPath(), content);
        EXPECT_EQ(VantrelConfigFile::browserControlEnabled(defaultValue), expected) << content;
    }
}
