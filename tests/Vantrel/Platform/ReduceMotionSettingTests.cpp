// The desktop's reduce-motion setting: the rules for GNOME's and KDE's values, a settings
// portal on a private bus that answers and announces a change, and the stores read without a
// portal (a kdeglobals file, a gsettings answer).

#include "Vantrel/Platform/ReduceMotionSetting.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vantrel;
using vantrel::test::waitUntil;

namespace {

// The settings portal's two read methods and its change signal, with values the test sets.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(QDBusConnection bus)
        : m_bus(bus)
    {
    }
    QMap<QString, QVariant> values; // "group key" -> value

    void change(const QString &group, const QString &key, const QVariant &value)
    {
        values[group + u' ' + key] = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &group, const QString &key, const QDBusMessage &message)
    {
        const auto it = values.constFind(group + u' ' + key);
        if (it == values.constEnd()) {
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                QStringLiteral("Requested setting not found")));
            return {};
        }
        return QDBusVariant(*it);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

TEST(ReduceMotionSetting, GnomeAndKdeValues)
{
    using S = DesktopReduceMotionSetting;
    EXPECT_EQ(S::fromGnome(false), true);
    EXPECT_EQ(S::fromGnome(true), false);
    EXPECT_EQ(S::fromGnome(QVariant::fromValue(QDBusVariant(false))), true) << "the portal's Read wraps it";
    EXPECT_EQ(S::fromGnome(QStringLiteral("no")), std::nullopt);
    EXPECT_EQ(S::fromKde(0.0), true);
    EXPECT_EQ(S::fromKde(0.5), false);
    EXPECT_EQ(S::fromKde(QStringLiteral("0")), true);
    EXPECT_EQ(S::fromKde(QStringLiteral("fast")), std::nullopt);
    EXPECT_EQ(S::fromGsettingsOutput("false\n"), true);
    EXPECT_EQ(S::fromGsettingsOutput("true\n"), false);
    EXPECT_EQ(S::fromGsettingsOutput("No such key\n"), std::nullopt);
}

TEST(ReduceMotionSetting, FollowsTheSettingsPortal)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal-server"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal-client"));
    FakeSettingsPortal portal(server);
    portal.values[QStringLiteral("org.gnome.desktop.interface enable-animations")] = false;
    ASSERT_TRUE(server.registerObject(
        QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    int gsettingsAsked = 0;
    DesktopReduceMotionSetting::Options options;
    options.bus = client;
    options.readGsettings = [&gsettingsAsked](std::function<void(std::optional<bool>)>) { ++gsettingsAsked; };
    DesktopReduceMotionSetting setting(options);
    QSignalSpy changed(&setting, &ReduceMotionSetting::changed);
    ASSERT_TRUE(waitUntil([&] { return setting.reduceMotion(); })) << "GNOME's animations are off";
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(waitUntil([&] { return !setting.reduceMotion(); }));
    portal.change(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 0.0);
    ASSERT_TRUE(waitUntil([&] { return setting.reduceMotion(); })) << "KDE's animation speed at instant";
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(gsettingsAsked, 0) << "the portal answered";
}

TEST(ReduceMotionSetting, WithoutAPortalReadsKdeglobalsAndGsettings)
{
    vantrel::test::PrivateSessionBus bus;
    if (bus.address.isEmpty())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    QTemporaryDir folder;
    const QString kdeglobals = folder.filePath(QStringLiteral("kdeglobals"));
    QSettings file(kdeglobals, QSettings::IniFormat);
    file.setValue(QStringLiteral("KDE/AnimationDurationFactor"), 0);
    file.sync();

    std::function<void(std::optional<bool>)> answer;
    DesktopReduceMotionSetting::Options options;
    options.bus = QDBusConnection::connectToBus(bus.address, QStringLiteral("no-portal"));
    options.kdeGlobalsPath = kdeglobals;
    options.readGsettings = [&answer](std::function<void(std::optional<bool>)> done) { answer = std::move(done); };
    DesktopReduceMotionSetting kde(options);
    ASSERT_TRUE(waitUntil([&] { return bool(answer); })) << "no portal on this bus";
    EXPECT_TRUE(kde.reduceMotion());

    options.kdeGlobalsPath = folder.filePath(QStringLiteral("missing"));
    answer = {};
    DesktopReduceMotionSetting gnome(options);
    ASSERT_TRUE(waitUntil([&] { return bool(answer); }));
    EXPECT_FALSE(gnome.reduceMotion());
    answer(true); // gsettings: enable-animations false
    EXPECT_TRUE(gnome.reduceMotion());
}

#include "ReduceMotionSettingTests.moc"
