#include "Vantrel/Logging/AppLogBackend.h"
#include "Vantrel/Logging/AppLogSettings.h"
#include "Vantrel/Logging/DiagnosticsFileLog.h"
#include "Vantrel/Logging/LogLocator.h"
#include "Vantrel/Logging/UnifiedLogSink.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace AppLoggingTests {

using namespace vantrel;
using protocol::AnyCodable;

namespace {

struct Emitted
{
    LogLevel level;
    QString subsystem;
    QString category;
    QString text;
};

class CaptureSink final : public UnifiedLogSink
{
public:
    void emitRecord(LogLevel level, const QString &subsystem, const QString &category, const QString &text) override
    {
        records.push_back({ level, subsystem, category, text });
    }
    std::vector<Emitted> records;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

AnyCodable::Object lastLine(const QString &path)
{
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->isEmpty())
            continue;
        const auto parsed = protocol::Json::parse(*it);
        return parsed && parsed->isObject() ? parsed->asObject() : AnyCodable::Object {};
    }
    return {};
}

struct Fixture
{
    test::IsolatedEnvironment env;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
    DiagnosticsFileLog diagnostics { defaults, env.path(QStringLiteral("logs/Vantrel")), 200 };
    AppLogBackend backend { defaults, sink, &diagnostics };

    void log(const QString &label, LogLevel level, const QString &message, LogMetadata meta = {})
    {
        if (backend.isEnabled(level))
            backend.write(
                LogRecord { label, level, message, std::move(meta), "/x/src/Vantrel/App/AppState.cpp", "fn", 12 });
    }
};

} // namespace

TEST(AppLogging, LevelIsReadFromTheDefaultsAtEveryDecision)
{
    struct Case
    {
        std::optional<const char *> stored;
        LogLevel threshold;
    };
    for (const auto &c : { Case { std::nullopt, LogLevel::info }, Case { "verbose", LogLevel::info },
             Case { "Debug", LogLevel::info }, Case { "trace", LogLevel::trace }, Case { "error", LogLevel::error } }) {
        Fixture f;
        if (c.stored)
            f.defaults->setString(AppLogSettings::logLevelKey, QString::fromUtf8(*c.stored));
        EXPECT_EQ(f.backend.level(), c.threshold);
        EXPECT_EQ(f.backend.isEnabled(LogLevel::debug), c.threshold <= LogLevel::debug);
        EXPECT_EQ(f.backend.isEnabled(LogLevel::info), c.threshold <= LogLevel::info);
    }
    Fixture f;
    f.backend.setLevel(LogLevel::warning);
    EXPECT_EQ(f.defaults->string(AppLogSettings::logLevelKey), QStringLiteral("warning"));
    EXPECT_FALSE(f.backend.isEnabled(LogLevel::notice));
}

TEST(AppLogging, UnifiedLogGetsTheRenderedRecordUnderItsSubsystemAndCategory)
{
    Fixture f;
    f.log(QStringLiteral("gateway"), LogLevel::info, QStringLiteral("m"),
        { { QStringLiteral("b"), 2 }, { QStringLiteral("a"), 1 } });
    f.log(QStringLiteral("ai.vantrel::app"), LogLevel::notice, QStringLiteral("plain"));
    f.log(QStringLiteral("ai.vantrel::app"), LogLevel::debug, QStringLiteral("dropped"));
    ASSERT_EQ(f.sink->records.size(), 2u);
    EXPECT_EQ(f.sink->records[0].subsystem, QStringLiteral("ai.vantrel"));
    EXPECT_EQ(f.sink->records[0].category, QStringLiteral("gateway"));
    EXPECT_EQ(f.sink->records[0].text, QStringLiteral("m [a=1 b=2]"));
    EXPECT_EQ(f.sink->records[1].text, QStringLiteral("plain"));
    EXPECT_EQ(f.sink->records[1].level, LogLevel::notice);
}

TEST(AppLogging, FileHandlerCopiesRecordsOnlyWhileSwitchedOn)
{
    Fixture f;
    f.log(QStringLiteral("gateway"), LogLevel::error, QStringLiteral("off"));
    f.diagnostics.waitForIdle();
    EXPECT_FALSE(QFileInfo::exists(f.diagnostics.directory())); // switched off: no folder at all

    f.defaults->setBool(AppLogSettings::fileLogEnabledKey, true);
    f.log(QStringLiteral("gateway"), LogLevel::info, QStringLiteral("m"),
        { { QStringLiteral("b"), 2 }, { QStringLiteral("a"), std::vector<LogMetadataValue> { 1, 2 } } });
    f.diagnostics.waitForIdle();
    const auto line = lastLine(f.diagnostics.currentFilePath());
    ASSERT_TRUE(line.count(QStringLiteral("fields")));
    EXPECT_EQ(line.at(QStringLiteral("category")).asString(), QStringLiteral("gateway"));
    EXPECT_EQ(line.at(QStringLiteral("event")).asString(), QStringLiteral("m"));
    const auto &fields = line.at(QStringLiteral("fields")).asObject();
    EXPECT_EQ(fields.at(QStringLiteral("subsystem")).asString(), QStringLiteral("ai.vantrel"));
    EXPECT_EQ(fields.at(QStringLiteral("level")).asString(), QStringLiteral("info"));
    EXPECT_EQ(fields.at(QStringLiteral("source")).asString(), QStringLiteral("Vantrel"));
    EXPECT_EQ(fields.at(QStringLiteral("line")).asString(), QStringLiteral("12"));
    EXPECT_EQ(fields.at(QStringLiteral("meta.a")).asString(), QStringLiteral("[1,2]"));
    EXPECT_EQ(fields.at(QStringLiteral("meta.b")).asString(), QStringLiteral("2"));
}

TEST(DiagnosticsFileLog, WritesPrivateJsonLinesWithOptionalFields)
{
    test::IsolatedEnvironment env;
    auto defaults = std::make_shared<UserDefaults>();
    defaults->setBool(AppLogSettings::fileLogEnabledKey, true);
    DiagnosticsFileLog log(defaults, env.path(QStringLiteral("state/Vantrel/logs")));
    log.log(QStringLiteral("voicewake"), QStringLiteral("no-fields"));
    log.log(QStringLiteral("voicewake"), QStringLiteral("empty-fields"), DiagnosticsFileLog::Fields {});
    log.waitForIdle();

    const QList<QByteArray> lines = readAll(log.currentFilePath()).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the final line feed
    const auto first = protocol::Json::parse(lines[0])->asObject();
    EXPECT_FALSE(first.count(QStringLiteral("fields")));
    EXPECT_TRUE(QDateTime::fromString(first.at(QStringLiteral("ts")).asString(), Qt::ISODate).isValid());
    EXPECT_TRUE(first.at(QStringLiteral("ts")).asString().endsWith(QLatin1Char('Z')));
    EXPECT_EQ(first.at(QStringLiteral("pid")).asInteger(), QCoreApplication::applicationPid());
    EXPECT_TRUE(protocol::Json::parse(lines[1])->asObject().at(QStringLiteral("fields")).asObject().empty());
    EXPECT_FALSE(lines[0].contains(' ')); // compact

    EXPECT_EQ(QFileInfo(log.directory()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFileInfo(log.currentFilePath()).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
}

TEST(DiagnosticsFileLog, RotatesAtTheLimitAndShiftsBackups)
{
    struct Case
    {
        qint64 currentSize;
        std::vector<int> backups; // present before the write
        bool rotates;
        std::vector<int> expectedBackups;
    };
    const Case cases[] = {
        { 100, {}, true, { 1 } },
        { 99, {}, false, {} },
        { 100, { 1, 2, 3, 4, 5 }, true, { 1, 2, 3, 4, 5 } },
        { 100, { 1, 3 }, true, { 1, 2, 4 } },
    };
    for (const auto &c : cases) {
        test::IsolatedEnvironment env;
        auto defaults = std::make_shared<UserDefaults>();
        defaults->setBool(AppLogSettings::fileLogEnabledKey, true);
        DiagnosticsFileLog log(defaults, env.path(QStringLiteral("logs")), 100);
        QDir().mkpath(log.directory());
        writeBytes(log.currentFilePath(), c.currentSize);
        for (int n : c.backups) {
            QFile f(log.backupFilePath(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(n));
        }
        log.log(QStringLiteral("c"), QStringLiteral("e"));
        log.waitForIdle();

        const QByteArray current = readAll(log.currentFilePath());
        EXPECT_EQ(current.startsWith('{'), c.rotates) << c.currentSize;
        for (int n = 1; n <= 5; ++n) {
            const bool expected
                = std::find(c.expectedBackups.begin(), c.expectedBackups.end(), n) != c.expectedBackups.end();
            EXPECT_EQ(QFileInfo::exists(log.backupFilePath(n)), expected) << "backup " << n;
        }
        if (c.backups == std::vector<int> { 1, 3 }) {
            EXPECT_EQ(readAll(log.backupFilePath(2)), QByteArray("1"));
            EXPECT_EQ(readAll(log.backupFilePath(4)), QByteArray("3"));
            EXPECT_EQ(readAll(log.backupFilePath(1)).size(), 100);
        }
        if (c.backups.size() == 5) {
            EXPECT_EQ(readAll(log.backupFilePath(5)), QByteArray("4")); // the old fifth is gone
        }
    }
}

TEST(DiagnosticsFileLog, ClearRemovesEverythingAndSucceedsWhenEmpty)
{
    test::IsolatedEnvironment env;
    auto defaults = std::make_shared<UserDefaults>();
    DiagnosticsFileLog log(defaults, env.path(QStringLiteral("logs")));
    EXPECT_TRUE(test::runVoidTask(log.clear()));

    QDir().mkpath(log.directory());
    writeBytes(log.currentFilePath(), 3);
    writeBytes(log.backupFilePath(2), 3);
    EXPECT_TRUE(test::runVoidTask(log.clear()));
    EXPECT_FALSE(QFileInfo::exists(log.currentFilePath()));
    EXPECT_FALSE(QFileInfo::exists(log.backupFilePath(2)));
}

TEST(DiagnosticsFileLog, AnUnwritableFolderDropsTheRecordQuietly)
{
    test::IsolatedEnvironment env;
    auto defaults = std::make_shared<UserDefaults>();
    defaults->setBool(AppLogSettings::fileLogEnabledKey, true);
    writeBytes(env.path(QStringLiteral("blocker")), 1); // a file where a folder should be
    DiagnosticsFileLog log(defaults, env.path(QStringLiteral("blocker/logs")));
    log.log(QStringLiteral("c"), QStringLiteral("e"));
    log.waitForIdle();
    EXPECT_FALSE(QFileInfo::exists(log.currentFilePath()));
}

TEST(LogLocator, FolderAndNewestLogFile)
{
    test::IsolatedEnvironment env;
    qputenv("VANTREL_LOG_DIR", "");
    EXPECT_EQ(LogLocator::logDir(), env.path(QStringLiteral("home/.local/state/Vantrel/logs")));
    qputenv("VANTREL_LOG_DIR", "relative/logs");
    EXPECT_EQ(LogLocator::logDir(), QStringLiteral("relative/logs"));

    const QString dir = env.path(QStringLiteral("proc-logs"));
    qputenv("VANTREL_LOG_DIR", dir.toUtf8());
    EXPECT_FALSE(LogLocator::bestLogFile());
    EXPECT_TRUE(QFileInfo(dir).isDir());

    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-100);
    auto make = [&](const char *name, int ageOffset) {
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
        writeBytes(path, 1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(base.addSecs(ageOffset), QFileDevice::FileModificationTime));
    };
    make("vantrel-stdout.log", 0);
    make("vantrel-gateway.log", 10);
    make("Vantrel-newest.log", 50);
    make("vantrel-newest.txt", 50);
    make("vantrel-newest.LOG", 50);
    make("other.log", 50);
    make(".vantrel-hidden.log", 50);
    EXPECT_EQ(LogLocator::bestLogFile(), dir + QStringLiteral("/vantrel-gateway.log"));
}

} // namespace AppLoggingTests
