// A save that does not reach the disk is told to the user: once per cause, with the folder the
// file really lies in (behind a link, the folder the link points to) and the reason; what the
// user did is not shown as done when it was not kept; the files stay whole, and no temporary
// file is left beside them.
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovals/ExecHostExecutor.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsDefaultsAdapter.h"
#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsSettingsModel.h"
#include "Vantrel/Gateway/PortGuardian.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/LaunchAgentManager.h"
#include "Vantrel/Skills/AgentWorkspace.h"
#include "Vantrel/Support/FileNotices.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Platform/SettingsSuite.h"
#include "VantrelKit/Share/ShareToAgentSettings.h"

#include "AsAUser.h"
#include "ScriptedApprovalPresenter.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The system's words for an error, in the locale the tests run under.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The notices told about files under `root` while it lives (notices of other tests' files may
// still wait for a teller: they are left out).
class NoticeRecorder
{
public:
    explicit NoticeRecorder(QString root)
        : m_root(std::move(root))
    {
        FileNotices::setTeller([this](const FileNotices::Notice &notice) {
            QMutexLocker lock(&m_mutex);
            if (notice.body.contains(m_root))
                m_told.append(notice);
        });
    }
    ~NoticeRecorder() { FileNotices::setTeller({}); }
    NoticeRecorder(const NoticeRecorder &) = delete;
    NoticeRecorder &operator=(const NoticeRecorder &) = delete;

    QList<FileNotices::Notice> titled(const QString &title)
    {
        QMutexLocker lock(&m_mutex);
        QList<FileNotices::Notice> found;
        for (const FileNotices::Notice &notice : std::as_const(m_told)) {
            if (notice.title == title)
                found.append(notice);
        }
        return found;
    }
    qsizetype count()
    {
        QMutexLocker lock(&m_mutex);
        return m_told.size();
    }

private:
    QString m_root;
    QMutex m_mutex;
    QList<FileNotices::Notice> m_told;
};

// Every file under `root` with its bytes, the write audit log and the disk's filler left out.
std::map<QString, QByteArray> filesUnder(const QString &root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size() + 1);
        if (name == QLatin1String("filler") || name.contains(QLatin1String("logs/")))
            continue;
        QFile file(path);
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

AnyCodable::Object configWithMode(const char *mode)
{
    return { { q("gateway"), AnyCodable::Object { { q("mode"), AnyCodable(q(mode)) } } } };
}

ExecApprovalsSettingsModel::Environment modelEnvironment(QList<ExecApprovalQuickMode> *synced)
{
    ExecApprovalsSettingsModel::Environment e;
    e.loadConfig = []() -> QCoro::Task<AnyCodable::Object> { co_return AnyCodable::Object {}; };
    e.skillBins = [](bool) -> QCoro::Task<QSet<QString>> { co_return QSet<QString> {}; };
    e.syncQuickMode = [synced](ExecApprovalQuickMode mode) { synced->append(mode); };
    return e;
}

} // namespace

// Runs through its ctest entry (VantrelTests.FullDisk), in a mount namespace of its own.
TEST(SaveOnFullDisk, AlwaysAllowAndSettingsChangesAreToldAsNotSaved)
{
    test::IsolatedEnvironment environment;
    const QString diskRoot = environment.path(q("disk"));
    test::SmallDisk disk(diskRoot);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const QString state = disk.path(q("state"));
    qputenv("VANTREL_STATE_DIR", QFile::encodeName(state));
    qputenv("VANTREL_CONFIG_PATH", QFile::encodeName(state + q("/vantrel.json")));
    const QString settingsPath = disk.path(q("settings/com.zelcor.vantrel.json"));
    NoticeRecorder notices(diskRoot);

    // Before the disk fills: commands asked about on a miss, a setting, the configuration.
    ExecApprovalsStore::updateDefaults([](ExecApprovalsDefaults &d) {
        d.security = ExecSecurity::allowlist;
        d.ask = ExecAsk::onMiss;
    });
    UserDefaults settings(settingsPath);
    settings.setBool(q("vantrel.canvasEnabled"), false);
    ASSERT_EQ(VantrelConfigFile::saveDict(configWithMode("local")).status, ConfigSaveOutcome::Status::written);
    const auto before = filesUnder(diskRoot);
    ASSERT_TRUE(disk.fill());

    // "Always Allow": the command runs as approved; the rule is not kept, and the user hears
    // that, once. The next run asks again.
    test::ScriptedApprovalPresenter presenter;
    presenter.answer = ExecApprovalDecision::allowAlways;
    ExecHostExecutor executor { ExecHostExecutor::Dependencies { &presenter, nullptr, {}, {} } };
    ExecHostRequest request;
    request.command = { q("printf"), q("ran") };
    for (int run = 0; run < 2; ++run) {
        const auto response = test::runTask(executor.handle(request), 30000);
        ASSERT_TRUE(response && response->ok) << run;
        EXPECT_EQ(response->payload->stdoutText, q("ran"));
    }
    EXPECT_EQ(presenter.seen.size(), 2);
    EXPECT_TRUE(ExecApprovalsStore::resolve(std::nullopt).allowlist.isEmpty());
    const auto alwaysAllow = notices.titled(q("\u201CAlways Allow\u201D not kept"));
    ASSERT_EQ(alwaysAllow.size(), 1);
    EXPECT_TRUE(alwaysAllow.first().body.startsWith(q("The command is allowed this time, but Vantrel could not save "
                                                      "the rule for /")))
        << alwaysAllow.first().body.toStdString();
    EXPECT_TRUE(alwaysAllow.first().body.endsWith(
        q("/printf in %1: %2. You will be asked again next time.").arg(state, systemReason(ENOSPC))))
        << alwaysAllow.first().body.toStdString();

    // A setting: in force until the app quits, not on disk, told once however often it changes.
    settings.setBool(q("vantrel.canvasEnabled"), true);
    settings.setString(q("vantrel.iconOverride"), q("system"));
    EXPECT_TRUE(settings.boolValue(q("vantrel.canvasEnabled")));
    EXPECT_EQ(UserDefaults(settingsPath).storedBool(q("vantrel.canvasEnabled")), std::optional<bool>(false));
    auto settingsNotices = notices.titled(q("Settings not saved"));
    ASSERT_EQ(settingsNotices.size(), 1);
    EXPECT_EQ(settingsNotices.first().body,
        q("Vantrel could not save your settings in %1: %2. Your changes apply until Vantrel quits.")
            .arg(disk.path(q("settings")), systemReason(ENOSPC)));

    // An approvals setting goes back to what the file holds, and the quick mode does not follow.
    QList<ExecApprovalQuickMode> synced;
    ExecApprovalsSettingsModel model(modelEnvironment(&synced));
    model.selectAgent(ExecApprovalsSettingsModel::defaultsScope);
    model.setSecurity(ExecSecurity::full);
    model.setAsk(ExecAsk::always);
    EXPECT_EQ(model.security(), ExecSecurity::allowlist);
    EXPECT_EQ(model.ask(), ExecAsk::onMiss);
    EXPECT_TRUE(synced.isEmpty());
    const auto approvals = notices.titled(q("Exec approvals not saved"));
    ASSERT_EQ(approvals.size(), 1);
    EXPECT_EQ(approvals.first().body,
        q("Vantrel could not save the exec approvals in %1: %2. Changes to them do not take effect.")
            .arg(state, systemReason(ENOSPC)));

    // The configuration, saved again and again: told once.
    for (int save = 0; save < 3; ++save)
        EXPECT_EQ(VantrelConfigFile::saveDict(configWithMode("remote")).status, ConfigSaveOutcome::Status::failed);
    EXPECT_EQ(notices.titled(q("Configuration not saved")).size(), 1);

    // Every file as it was, no temporary file beside any.
    EXPECT_EQ(filesUnder(diskRoot), before);
    EXPECT_EQ(notices.count(), 4);

    // With room again the next change keeps the earlier one too; a disk full again is told again.
    ASSERT_TRUE(disk.empty());
    settings.setBool(q("vantrel.talkEnabled"), false);
    EXPECT_EQ(UserDefaults(settingsPath).storedBool(q("vantrel.canvasEnabled")), std::optional<bool>(true));
    ASSERT_TRUE(disk.fill());
    settings.setBool(q("vantrel.talkEnabled"), true);
    EXPECT_EQ(notices.titled(q("Settings not saved")).size(), 2);
}

// A folder behind a link to nothing, and one the app may not write: each store tells once,
// naming the folder itself and why, however often it tries.
TEST(FailedSaves, AreToldOncePerCauseWithTheRealFolder)
{
    struct Case
    {
        const char *name;
        QString reason;
    };
    const Case cases[]
        = { { "dangling link", q("the folder does not exist") }, { "unwritable", systemReason(EACCES) } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::IsolatedEnvironment environment;
        const QString root = environment.path(q("saves"));
        ASSERT_TRUE(QDir().mkpath(root));
        QString entry; // the folder the app is pointed at
        QString real; // the folder the user must hear of
        if (QLatin1String(c.name) == QLatin1String("dangling link")) {
            entry = root + q("/linked");
            real = root + q("/unmounted/vantrel");
            ASSERT_TRUE(QFile::link(q("unmounted/vantrel"), entry));
        } else {
            // The owner of a folder may always make it writable again: the folder is someone
            // else's, which only root can arrange.
            if (::geteuid() != 0) {
                std::cout << "unwritable folder: not checked: only root can give a folder to another user\n";
                continue;
            }
            entry = real = root + q("/locked");
            ASSERT_TRUE(QDir().mkpath(entry));
            ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0755), 0);
        }
        qputenv("VANTREL_STATE_DIR", QFile::encodeName(entry));
        qputenv("VANTREL_CONFIG_PATH", QFile::encodeName(entry + q("/vantrel.json")));
        NoticeRecorder notices(root);

        bool modeKept = true;
        std::optional<QString> configMessage;
        ASSERT_TRUE(test::asAUser([&] {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const ConfigSaveOutcome outcome = VantrelConfigFile::saveDict(configWithMode("local"));
                configMessage = outcome.message;
                UserDefaults(entry + q("/settings.json")).setBool(q("vantrel.canvasEnabled"), attempt % 2 == 0);
                ExecApprovalsDefaultsAdapter approvals;
                modeKept = approvals.updateDefaults([](ExecApprovalsDefaults &d) { d.security = ExecSecurity::full; })
                    && modeKept;
            }
        }));
        EXPECT_FALSE(modeKept);
        ASSERT_TRUE(configMessage);
        EXPECT_TRUE(configMessage->contains(real)) << configMessage->toStdString();
        for (const auto &[title, lead] : { std::pair { "Configuration not saved", "the gateway configuration" },
                 std::pair { "Settings not saved", "your settings" },
                 std::pair { "Exec approvals not saved", "the exec approvals" } }) {
            const auto told = notices.titled(q(title));
            ASSERT_EQ(told.size(), 1) << title;
            EXPECT_TRUE(
                told.first().body.startsWith(q("Vantrel could not save %1 in %2: %3.").arg(q(lead), real, c.reason)))
                << told.first().body.toStdString();
        }
        EXPECT_EQ(notices.count(), 3);
        EXPECT_FALSE(QFileInfo::exists(real + q("/vantrel.json")));
    }
}

// Every writer of the app's files, on a disk with no room left: the old file stays whole (or,
// for a new one, nothing is left), and the failure reaches the caller with the file and why.
TEST(SaveOnFullDisk, EveryWriterKeepsTheOldFileWholeAndSaysWhy)
{
    test::IsolatedEnvironment environment;
    const QString diskRoot = environment.path(q("disk"));
    test::SmallDisk disk(diskRoot);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path(q("config"))));
    NoticeRecorder notices(diskRoot);

    std::optional<QString> portRecordsError;
    PortGuardian::Options options;
    options.recordsPath = disk.path(q("state/port-guard.json"));
    options.logTap = [&portRecordsError](LogLevel, const QString &message) {
        if (message.contains(q("save failed")))
            portRecordsError = message;
    };
    PortGuardian guardian(options);

    struct Row
    {
        const char *name;
        // The file the writer replaces (none: it only makes new files, in this folder).
        QString file;
        std::function<std::optional<QString>()> writeOld; // before the disk fills
        std::function<std::optional<QString>()> writeNew; // on the full disk
        bool reasonTold = true; // the writer's error gives the system's reason too
    };
    const QString loginItem = disk.path(q("autostart/com.zelcor.vantrel.desktop"));
    const QString exportFile = disk.path(q("conversation.md"));
    const QString stateFile = disk.path(q("plain.json"));
    const QString workspace = disk.path(q("workspace"));
    const Row rows[] = {
        { "the shared writer, a file larger than the disk", stateFile,
            [&] {
                return PrivateFiles::replaceFile(stateFile, "{\"old\":true}\n", 0600, PrivateFiles::Links::replace);
            },
            [&] {
                return PrivateFiles::replaceFile(
                    stateFile, QByteArray(256 * 1024, 'n'), 0600, PrivateFiles::Links::replace);
            } },
        { "the login item", loginItem,
            [&] { return LaunchAgentManager::set(true, q("/opt/old/vantrel"), { q("/usr/bin") }, loginItem); },
            [&] { return LaunchAgentManager::set(true, q("/opt/new/vantrel"), { q("/usr/bin") }, loginItem); } },
        { "a conversation export", exportFile,
            [&] { return VantrelConversationView::writeTextFile(exportFile, q("# old\n")); },
            [&] { return VantrelConversationView::writeTextFile(exportFile, q("# new\n")); } },
        { "the port records", options.recordsPath,
            [&] {
                guardian.record(18789, 4242, q("node gateway"), ConnectionMode::local);
                return portRecordsError;
            },
            [&] {
                guardian.record(18790, 4343, q("node gateway"), ConnectionMode::local);
                return portRecordsError;
            } },
        { "a settings suite", SettingsSuite::filePath(q(ShareToAgentSettings::suiteName)),
            [] { return ShareToAgentSettings::saveDefaultInstruction(q("Translate")); },
            [] { return ShareToAgentSettings::saveDefaultInstruction(q("Summarise")); }, false },
        { "the agent workspace's seed files", {},
            [&]() -> std::optional<QString> {
                return QDir().mkpath(workspace) ? std::nullopt : std::optional<QString>(q("no workspace folder"));
            },
            [&]() -> std::optional<QString> {
                try {
                    AgentWorkspace::bootstrap(workspace);
                } catch (const AgentWorkspaceError &error) {
                    return error.message();
                }
                return std::nullopt;
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> error = row.writeOld();
        ASSERT_FALSE(error.has_value()) << error->toStdString();
    }
    // A suite written only when one page is left, below.
    const QString lastSuite = disk.path(q("config/Vantrel/ai.vantrel.shared.ini"));
    ASSERT_EQ(SettingsSuite::writeFile(lastSuite, { { q("instanceId"), QVariant(q("old-instance")) } }), std::nullopt);
    const auto before = filesUnder(diskRoot);
    ASSERT_TRUE(disk.fill());

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> error = row.writeNew();
        if (!error) {
            ADD_FAILURE() << "told as written";
            continue;
        }
        const QString named = row.file.isEmpty() ? workspace : row.file;
        EXPECT_TRUE(error->contains(named)) << error->toStdString();
        if (row.reasonTold) {
            EXPECT_TRUE(error->endsWith(systemReason(ENOSPC))) << error->toStdString();
        }
    }
    // Every file as it was, no temporary file beside any, no empty seed file.
    EXPECT_EQ(filesUnder(diskRoot), before);

    // One page left: a settings suite holds the new value whole, or the old one and says why.
    ASSERT_TRUE(disk.empty());
    ASSERT_TRUE(disk.leaveRoom(4096));
    const std::optional<QString> nearlyFull
        = SettingsSuite::writeFile(lastSuite, { { q("instanceId"), QVariant(q("new-instance")) } });
    QFile written(lastSuite);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray suiteBytes = written.readAll();
    if (nearlyFull) {
        EXPECT_EQ(suiteBytes, before.at(q("config/Vantrel/ai.vantrel.shared.ini"))) << nearlyFull->toStdString();
    } else {
        EXPECT_EQ(suiteBytes, QByteArray("[General]\ninstanceId=new-instance\n"));
    }
    ASSERT_TRUE(disk.empty());
    ASSERT_TRUE(disk.fill());

    // The user hears of the login item once, however often it is written.
    EXPECT_TRUE(LaunchAgentManager::set(true, q("/opt/new/vantrel"), { q("/usr/bin") }, loginItem).has_value());
    const auto told = notices.titled(q("Start at login not saved"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().body,
        q("Vantrel could not save its start at login in %1: %2. Vantrel does not start when you log in.")
            .arg(disk.path(q("autostart")), systemReason(ENOSPC)));
}
