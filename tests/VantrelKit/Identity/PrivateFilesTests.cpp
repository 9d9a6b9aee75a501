// Private files on a real disk: leftovers of killed writes, links, live writers, modes.

#include "VantrelKit/Identity/DeviceAuthStore.h"
#include "VantrelKit/Identity/DeviceIdentityPaths.h"
#include "VantrelKit/Identity/PrivateFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace vantrel;
using vantrel::test::IsolatedEnvironment;

namespace {

int privateFilesModeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList temporaryFilesBeside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({ info.fileName() + QStringLiteral(".tmp-*") }, QDir::AllEntries | QDir::System | QDir::Hidden);
}

class Umask
{
public:
    explicit Umask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

TEST(PrivateFiles, StaleTemporaryFilesOfOurPatternAreRemovedOnTheNextWriteAndNothingElse)
{
    IsolatedEnvironment env;
    const Umask mask(022);
    const QString folder = env.path(QStringLiteral("identity"));
    ASSERT_TRUE(PrivateFiles::ensurePrivateDir(folder));
    const QString target = folder + QStringLiteral("/device-auth.json");
    const QString outside = env.path(QStringLiteral("outside.txt"));
    writeFile(outside, "keep me");

    struct Entry
    {
        const char *name;
        enum { file, folder, link } kind;
        bool removed;
    };
    const Entry entries[] = {
        { "device-auth.json.tmp-AbC123", Entry::file, true }, { "device-auth.json.tmp-zzzzzz", Entry::file, true },
        { "device-auth.json.tmp-AbC12", Entry::file, false }, // not mkstemp's six characters
        { "device-auth.json.tmp-AbC1234", Entry::file, false }, { "device-auth.json.tmp-AbC_12", Entry::file, false },
        { "device.json.tmp-AbC123", Entry::file, false }, // another file's leftover
        { "device-auth.json.bak", Entry::file, false }, { "xdevice-auth.json.tmp-AbC123", Entry::file, false },
        { "device-auth.json.tmp-Dir123", Entry::folder, false },
        { "device-auth.json.tmp-Lnk123", Entry::link, false }, // never followed nor removed
    };
    for (const Entry &e : entries) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(e.name);
        if (e.kind == Entry::file) {
            writeFile(path, "{\"token\":\"old secret\"}");
        } else if (e.kind == Entry::folder) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            ASSERT_TRUE(QFile::link(outside, path));
        }
    }
    // A leftover in a subfolder is not beside the file.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    writeFile(folder + QStringLiteral("/sub/device-auth.json.tmp-AbC123"), "x");

    ASSERT_TRUE(PrivateFiles::writeAtomically(target, "{\"tokens\":{}}"));

    EXPECT_EQ(readFile(target), QByteArray("{\"tokens\":{}}"));
    EXPECT_EQ(privateFilesModeOf(target), 0600);
    for (const Entry &e : entries) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(e.name);
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !e.removed) << e.name;
    }
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sub/device-auth.json.tmp-AbC123")));
    EXPECT_EQ(readFile(outside), QByteArray("keep me"));
}

TEST(PrivateFiles, ALiveWritersTemporaryFileIsLeftUntilItsWriterIsGone)
{
    IsolatedEnvironment env;
    const QString target = env.path(QStringLiteral("device.json"));
    const QString live = target + QStringLiteral(".tmp-Live01");
    writeFile(live, "being written");
    // A writer holds an exclusive lock on its temporary file until it has renamed it.
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ASSERT_TRUE(PrivateFiles::writeAtomically(target, "one"));
    EXPECT_TRUE(QFileInfo::exists(live));

    ::close(fd); // the writer is gone
    ASSERT_TRUE(PrivateFiles::writeAtomically(target, "two"));
    EXPECT_FALSE(QFileInfo::exists(live));
    EXPECT_EQ(readFile(target), QByteArray("two"));
}

TEST(PrivateFiles, FollowingALinkReplacesItsTargetAndKeepsTheLink)
{
    IsolatedEnvironment env;
    const QString real = env.path(QStringLiteral("elsewhere/real.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).absolutePath()));
    writeFile(real, "old");
    writeFile(real + QStringLiteral(".tmp-Stale1"), "old secret");
    const QString link = env.path(QStringLiteral("config.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere/real.json"), link)); // relative

    EXPECT_FALSE(PrivateFiles::replaceFile(link, "new", 0640, PrivateFiles::Links::follow));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("new"));
    EXPECT_EQ(privateFilesModeOf(real), 0640);
    EXPECT_TRUE(temporaryFilesBeside(real).isEmpty());

    // Replacing instead: the link itself becomes the file.
    EXPECT_FALSE(PrivateFiles::replaceFile(link, "own", 0600, PrivateFiles::Links::replace));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("new"));
}

TEST(PrivateFiles, AFailedWriteSaysWhyAndLeavesNothingBehind)
{
    IsolatedEnvironment env;
    const QString missing = env.path(QStringLiteral("no such folder/file.json"));
    const auto error = PrivateFiles::replaceFile(missing, "x", 0600, PrivateFiles::Links::replace);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("temporary file"))) << error->toStdString();

    // The target is a folder: the rename fails and the temporary file is removed.
    const QString folderTarget = env.path(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folderTarget + QStringLiteral("/inside")));
    EXPECT_TRUE(PrivateFiles::replaceFile(folderTarget, "x", 0600, PrivateFiles::Links::replace));
    EXPECT_TRUE(temporaryFilesBeside(folderTarget).isEmpty());
}

// A real writer process stopped between writing its temporary file and the rename, then
// killed: what a crash at that point leaves is a full copy of the tokens beside the store.
TEST(PrivateFiles, AKilledWritersCopyOfTheTokensIsRemovedByTheNextWrite)
{
    IsolatedEnvironment env;
    const Umask mask(022);
    const QString stateDir = env.path(QStringLiteral("state"));
    qputenv("VANTREL_STATE_DIR", QFile::encodeName(stateDir));
    const QString deviceId = QStringLiteral("device-1");
    DeviceAuthStore::storeToken(deviceId, QStringLiteral("operator"), QStringLiteral("first-token"), {});
    const QString store = DeviceAuthStore::filePath();
    ASSERT_TRUE(QFileInfo::exists(store));

    const QByteArray program = VANTREL_PRIVATE_WRITE_CHILD;
    const QByteArray stateArg = QFile::encodeName(stateDir);
    char *const argv[] = { const_cast<char *>(program.constData()), const_cast<char *>(stateArg.constData()),
        const_cast<char *>("device-1"), const_cast<char *>("operator"), const_cast<char *>("second-token"), nullptr };
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.constData(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child); // returns once it has stopped itself
    ASSERT_TRUE(WIFSTOPPED(status)) << "the writer ended before the rename: status " << status;

    // While it is stopped its file is live: a write of ours leaves it.
    const QStringList whileStopped = temporaryFilesBeside(store);
    ASSERT_EQ(whileStopped.size(), 1);
    DeviceAuthStore::storeToken(deviceId, QStringLiteral("node"), QStringLiteral("node-token"), {});
    EXPECT_EQ(temporaryFilesBeside(store), whileStopped);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QString leftover = QFileInfo(store).absolutePath() + QLatin1Char('/') + whileStopped.first();
    EXPECT_TRUE(readFile(leftover).contains("second-token"));
    EXPECT_EQ(privateFilesModeOf(leftover), 0600);
    // The killed write never replaced the store.
    const auto kept = DeviceAuthStore::loadToken(deviceId, QStringLiteral("operator"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->token, QStringLiteral("first-token"));

    // Clearing the token must clear it from the disk, leftovers included.
    DeviceAuthStore::clearToken(deviceId, QStringLiteral("operator"));
    EXPECT_TRUE(temporaryFilesBeside(store).isEmpty());
    EXPECT_FALSE(readFile(store).contains("token\":\"first-token"));
    EXPECT_FALSE(DeviceAuthStore::loadToken(deviceId, QStringLiteral("operator")));
    EXPECT_EQ(privateFilesModeOf(store), 0600);
    EXPECT_EQ(privateFilesModeOf(DeviceIdentityPaths::identityDir()), 0700);
    EXPECT_EQ(privateFilesModeOf(stateDir), 0700); // created by the store: private as well
}

// Capped reads take what is there up to the cap, from a file or a pipe, whatever the size
// against the pieces they read in.
TEST(PrivateFiles, ReadAtMostTakesUpToTheCapFromFilesAndPipes)
{
    IsolatedEnvironment env;
    struct Case
    {
        qsizetype size;
        qint64 cap;
    };
    const Case cases[] = { { 0, 100 }, { 10, 100 }, { 16 * 1024, 1 << 20 }, { 16 * 1024 + 1, 1 << 20 },
        { 40000, 40000 }, { 40001, 40000 }, { 50000, 123 } };
    for (const Case &c : cases) {
        QByteArray content(c.size, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 23);
        const QByteArray expected = content.left(qsizetype(c.cap));
        const QString path = env.path(QStringLiteral("capped-%1").arg(c.size));
        writeFile(path, content);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(PrivateFiles::readAtMost(file, c.cap), expected) << c.size << " of " << c.cap;
        const auto capped = PrivateFiles::readCapped(path, c.cap);
        EXPECT_EQ(capped.has_value(), c.size <= c.cap) << c.size;
        if (capped) {
            EXPECT_EQ(*capped, content);
        }

        // A pipe holds at most its buffer: the small cases only.
        if (c.size > 32 * 1024)
            continue;
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(ends[1]);
        QFile pipe;
        ASSERT_TRUE(pipe.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        EXPECT_EQ(PrivateFiles::readAtMost(pipe, c.cap), expected) << "pipe " << c.size;
    }
}
