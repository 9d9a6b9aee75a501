#include "VantrelKit/Identity/DeviceAuthStore.h"
#include "VantrelKit/Identity/DeviceIdentityPaths.h"
#include "VantrelKit/Identity/DeviceIdentityStore.h"
#include "VantrelKit/Identity/GatewayDeviceAuthPayload.h"
#include "VantrelKit/Identity/InstanceIdentity.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtConcurrent/QtConcurrent>

#include <sodium.h>
#include <sys/stat.h>

using namespace vantrel;
using vantrel::test::IsolatedEnvironment;

namespace {

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString identityFile()
{
    return QDir(DeviceIdentityPaths::identityDir()).filePath(QStringLiteral("device.json"));
}

bool verifies(const QString &payload, const QString &signatureB64Url, const DeviceIdentity &identity)
{
    const QByteArray signature = QByteArray::fromBase64(signatureB64Url.toLatin1(), QByteArray::Base64UrlEncoding);
    const QByteArray key = QByteArray::fromBase64(identity.publicKey.toLatin1());
    const QByteArray message = payload.toUtf8();
    return signature.size() == crypto_sign_BYTES
        && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
               reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

} // namespace

TEST(DeviceIdentityPaths, StateDirRules)
{
    IsolatedEnvironment env;
    qputenv("VANTREL_STATE_DIR", "  /tmp/some state \n");
    EXPECT_EQ(DeviceIdentityPaths::stateDirURL(), QStringLiteral("/tmp/some state"));
    qputenv("VANTREL_STATE_DIR", "   ");
    EXPECT_EQ(DeviceIdentityPaths::stateDirURL(), XdgFolders::dataHome() + QStringLiteral("/Vantrel"));
}

TEST(DeviceIdentityStore, CreatesOnceWithPrivateModesAndReloads)
{
    IsolatedEnvironment env;
    const DeviceIdentity first = DeviceIdentityStore::loadOrCreate();
    EXPECT_EQ(first.deviceId.size(), 64);
    EXPECT_EQ(first.deviceId,
        QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromBase64(first.publicKey.toLatin1()), QCryptographicHash::Sha256)
                .toHex()));
    EXPECT_EQ(modeOf(DeviceIdentityPaths::identityDir()), 0700);
    EXPECT_EQ(modeOf(identityFile()), 0600);
    const auto modified = QFileInfo(identityFile()).lastModified();
    const DeviceIdentity second = DeviceIdentityStore::loadOrCreate();
    EXPECT_EQ(second.deviceId, first.deviceId);
    EXPECT_EQ(QFileInfo(identityFile()).lastModified(), modified);
    EXPECT_EQ(DeviceIdentityStore::publicKeyBase64Url(first)->size(), 43);
}

TEST(DeviceIdentityStore, DamagedFilesAreReplacedButMismatchedIdsKept)
{
    IsolatedEnvironment env;
    QDir().mkpath(DeviceIdentityPaths::identityDir());
    const DeviceIdentity fresh = DeviceIdentityStore::generate();
    struct Case
    {
        const char *name;
        QByteArray content;
        bool replaced;
    };
    DeviceIdentity emptyKey = fresh;
    emptyKey.privateKey.clear();
    DeviceIdentity mismatched = fresh;
    mismatched.deviceId = QStringLiteral("abc");
    const QList<Case> cases {
        { "not json", "garbage", true },
        { "empty private key", protocol::encodeJson(emptyKey), true },
        { "missing createdAtMs", QByteArray(R"({"deviceId":"a","publicKey":"b","privateKey":"c"})"), true },
        { "mismatched id kept", protocol::encodeJson(mismatched), false },
    };
    for (const Case &c : cases) {
        // A fresh folder per case: the process remembers the identity it made per folder.
        qputenv("VANTREL_STATE_DIR", QFile::encodeName(env.path(QString::fromUtf8(c.name))));
        QDir().mkpath(DeviceIdentityPaths::identityDir());
        QFile file(identityFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        const DeviceIdentity loaded = DeviceIdentityStore::loadOrCreate();
        if (c.replaced) {
            EXPECT_NE(loaded.deviceId, fresh.deviceId) << c.name;
            EXPECT_EQ(loaded.deviceId.size(), 64) << c.name;
        } else {
            EXPECT_EQ(loaded.deviceId, QStringLiteral("abc")) << c.name;
        }
    }
}

TEST(DeviceIdentityStore, ConcurrentFirstUseYieldsOneIdentity)
{
    IsolatedEnvironment env;
    QList<QFuture<DeviceIdentity>> futures;
    for (int i = 0; i < 8; ++i)
        futures.append(QtConcurrent::run([] { return DeviceIdentityStore::loadOrCreate(); }));
    QSet<QString> ids;
    for (auto &f : futures)
        ids.insert(f.result().deviceId);
    EXPECT_EQ(ids.size(), 1);
    EXPECT_EQ(DeviceIdentityStore::loadOrCreate().deviceId, *ids.begin());
}

TEST(DeviceIdentityStore, UnwritableFolderStillGivesOneIdentityPerProcess)
{
    IsolatedEnvironment env;
    // A file where the state folder should be: nothing can be created below it.
    QFile blocker(env.path(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("VANTREL_STATE_DIR", QFile::encodeName(blocker.fileName()));
    const auto a = DeviceIdentityStore::loadOrCreate();
    const auto b = DeviceIdentityStore::loadOrCreate();
    EXPECT_EQ(a.deviceId, b.deviceId);
    EXPECT_FALSE(QFileInfo::exists(identityFile()));
}

TEST(DeviceIdentityStore, SignaturesVerifyAndBadKeysSignNothing)
{
    const DeviceIdentity identity = DeviceIdentityStore::generate();
    const QString payload = QStringLiteral("v3|é|payload");
    const auto signature = DeviceIdentityStore::signPayload(payload, identity);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 86);
    EXPECT_FALSE(signature->contains(QLatin1Char('+')) || signature->contains(QLatin1Char('/'))
        || signature->contains(QLatin1Char('=')));
    EXPECT_TRUE(verifies(payload, *signature, identity));

    for (QString bad : { QString(identity.privateKey).replace(0, 1, QStringLiteral("-")),
             QStringLiteral(" ") + identity.privateKey, QStringLiteral("AAAA") }) {
        DeviceIdentity broken = identity;
        broken.privateKey = bad;
        EXPECT_FALSE(DeviceIdentityStore::signPayload(payload, broken)) << bad.toStdString();
    }
}

TEST(GatewayDeviceAuthPayload, BuildsTheV3Text)
{
    using GatewayDeviceAuthPayload::buildV3;
    EXPECT_EQ(buildV3(QStringLiteral("d1"), QStringLiteral("c"), QStringLiteral("ui"), QStringLiteral("operator"),
                  { QStringLiteral("a"), QStringLiteral("b") }, 42, std::nullopt, QStringLiteral("abc"),
                  QStringLiteral(" MacOS 15 "), QStringLiteral("Mac")),
        QStringLiteral("v3|d1|c|ui|operator|a,b|42||abc|macos 15|mac"));
    EXPECT_EQ(buildV3(QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("m"), QStringLiteral("r"), {}, -5,
                  QStringLiteral("t|x"), QStringLiteral("n"), QStringLiteral(" \n "), std::nullopt),
        QStringLiteral("v3|d|c|m|r||-5|t|x|n||"));
    EXPECT_EQ(GatewayDeviceAuthPayload::normalizeMetadataField(QStringLiteral("ÉCLAIR")), QStringLiteral("Éclair"));
}

TEST(GatewayDeviceAuthPayload, DeviceBlockCarriesAVerifiableSignature)
{
    const DeviceIdentity identity = DeviceIdentityStore::generate();
    const QString text = QStringLiteral("v3|x");
    const auto block = GatewayDeviceAuthPayload::signedDeviceDictionary(text, identity, 77, QStringLiteral("n1"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->at(QStringLiteral("signedAt")).asInteger(), 77);
    EXPECT_EQ(block->at(QStringLiteral("nonce")).asString(), QStringLiteral("n1"));
    EXPECT_EQ(block->at(QStringLiteral("id")).asString(), identity.deviceId);
    EXPECT_TRUE(verifies(text, block->at(QStringLiteral("signature")).asString(), identity));

    DeviceIdentity badPublic = identity;
    badPublic.publicKey = QStringLiteral("not base64!");
    EXPECT_FALSE(GatewayDeviceAuthPayload::signedDeviceDictionary(text, badPublic, 1, QStringLiteral("n")));
}

TEST(DeviceAuthStore, StoresPerRoleWithNormalisedScopesAndPrivateMode)
{
    IsolatedEnvironment env;
    // An older file with wide permissions.
    QDir().mkpath(DeviceIdentityPaths::identityDir());
    QFile old(DeviceAuthStore::filePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{}");
    old.close();
    ::chmod(QFile::encodeName(old.fileName()).constData(), 0644);

    const auto entry
        = DeviceAuthStore::storeToken(QStringLiteral("dev"), QStringLiteral(" operator\n"), QStringLiteral(" tok "),
            { QStringLiteral("operator.write"), QStringLiteral(" operator.read "), QString(),
                QStringLiteral("operator.write") });
    EXPECT_EQ(entry.role, QStringLiteral("operator"));
    EXPECT_EQ(entry.scopes, (QStringList { QStringLiteral("operator.read"), QStringLiteral("operator.write") }));
    EXPECT_EQ(modeOf(DeviceAuthStore::filePath()), 0600);

    const auto loaded = DeviceAuthStore::loadToken(QStringLiteral("dev"), QStringLiteral("operator"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->token, QStringLiteral(" tok "));
    EXPECT_FALSE(DeviceAuthStore::loadToken(QStringLiteral("DEV"), QStringLiteral("operator")));

    // Clearing a role with no entry does not rewrite the file.
    const auto before = QFileInfo(DeviceAuthStore::filePath()).lastModified();
    DeviceAuthStore::clearToken(QStringLiteral("dev"), QStringLiteral("node"));
    EXPECT_EQ(QFileInfo(DeviceAuthStore::filePath()).lastModified(), before);
    DeviceAuthStore::clearToken(QStringLiteral("dev"), QStringLiteral("operator"));
    EXPECT_FALSE(DeviceAuthStore::loadToken(QStringLiteral("dev"), QStringLiteral("operator")));

    // Another device id drops every token of the old one.
    DeviceAuthStore::storeToken(QStringLiteral("dev"), QStringLiteral("node"), QStringLiteral("n"), {});
    DeviceAuthStore::storeToken(QStringLiteral("other"), QStringLiteral("operator"), QStringLiteral("o"), {});
    EXPECT_FALSE(DeviceAuthStore::loadToken(QStringLiteral("dev"), QStringLiteral("node")));
}

TEST(DeviceAuthStore, DamagedOrForeignFilesReadAsEmpty)
{
    IsolatedEnvironment env;
    QDir().mkpath(DeviceIdentityPaths::identityDir());
    for (const QByteArray &content :
        { QByteArray(
              R"({"version":2,"deviceId":"d","tokens":{"operator":{"token":"t","role":"operator","scopes":[],"updatedAtMs":1}}})"),
            QByteArray(
                R"({"version":1,"deviceId":"d","tokens":{"operator":{"token":"t","role":"operator","scopes":[]}}})"),
            QByteArray("not json") }) {
        QFile file(DeviceAuthStore::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_FALSE(DeviceAuthStore::loadToken(QStringLiteral("d"), QStringLiteral("operator")));
    }
    DeviceAuthStore::storeToken(QStringLiteral("d"), QStringLiteral("node"), QStringLiteral("x"), {});
    EXPECT_TRUE(DeviceAuthStore::loadToken(QStringLiteral("d"), QStringLiteral("node")));
}

TEST(InstanceIdentity, InstanceIdIsStableAndTrimmed)
{
    IsolatedEnvironment env;
    const QString path = env.path(QStringLiteral("suite.ini"));
    const QString first = InstanceIdentity::readOrCreateInstanceId(path);
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toLower());
    EXPECT_EQ(InstanceIdentity::readOrCreateInstanceId(path), first);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("instanceId"), QStringLiteral("  kept  "));
    }
    EXPECT_EQ(InstanceIdentity::readOrCreateInstanceId(path), QStringLiteral("kept"));
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("instanceId"), QStringLiteral("   "));
    }
    EXPECT_EQ(InstanceIdentity::readOrCreateInstanceId(path).size(), 36);
    EXPECT_EQ(InstanceIdentity::platformStringFor(QStringLiteral("6.1.0-18-amd64")), QStringLiteral("Linux 6.1.0"));
    EXPECT_EQ(InstanceIdentity::platformStringFor(QStringLiteral("15.1")), QStringLiteral("Linux 15.1.0"));
}

TEST(InstanceIdentity, TheSharedSuiteIsCreatedPrivate)
{
    IsolatedEnvironment env;
    // The usual desktop umask would leave a plain QSettings file readable by everyone.
    const std::shared_ptr<void> restoreUmask(nullptr, [previous = ::umask(022)](void *) { ::umask(previous); });
    const QString path = InstanceIdentity::sharedSuitePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Vantrel/ai.vantrel.shared.ini"))) << path.toStdString();
    ASSERT_FALSE(QFile::exists(path));
    const QString id = InstanceIdentity::readOrCreateInstanceId(path);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    // A file an older version left readable is tightened, and its id kept.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(InstanceIdentity::readOrCreateInstanceId(path), id);
    EXPECT_EQ(modeOf(path), 0600);
}
