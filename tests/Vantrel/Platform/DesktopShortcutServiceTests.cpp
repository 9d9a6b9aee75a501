// The desktop's shortcut services over D-Bus, against the stand-ins of StandInShortcutServices.h
// on a private session bus (the header says why the real services cannot run here).
#include "Vantrel/Platform/DesktopShortcutService.h"
#include "Vantrel/Platform/KGlobalAccelShortcutService.h"
#include "Vantrel/Platform/PortalShortcutService.h"

#include "MissingTool.h"
#include "PrivateSessionBus.h"
#include "StandInShortcutServices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QSignalSpy>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

// A private bus with a server and a client connection on it.
class ShortcutBus
{
public:
    explicit ShortcutBus(const QString &name)
        : m_name(name)
    {
        if (bus.address.isEmpty())
            return;
        server = QDBusConnection::connectToBus(bus.address, name + QStringLiteral("-server"));
        client = QDBusConnection::connectToBus(bus.address, name + QStringLiteral("-client"));
    }
    ~ShortcutBus()
    {
        QDBusConnection::disconnectFromBus(m_name + QStringLiteral("-server"));
        QDBusConnection::disconnectFromBus(m_name + QStringLiteral("-client"));
    }
    bool ready() const { return server.isConnected() && client.isConnected(); }

    vantrel::test::PrivateSessionBus bus;
    QDBusConnection server { QString() };
    QDBusConnection client { QString() };

private:
    QString m_name;
};

const QList<DesktopShortcut> shortcuts {
    { QStringLiteral("toggle-chat"), QStringLiteral("Open or close the chat panel"), QStringLiteral("ALT+space"),
        (Qt::ALT | Qt::Key_Space).toCombined() },
    { QStringLiteral("push-to-talk-hold"), QStringLiteral("Push to talk (hold to talk)"), QString(), 0 },
};

// Each press as "down:<id>" and each release as "up:<id>", in order.
void recordPresses(DesktopShortcutService &service, QStringList &events)
{
    QObject::connect(&service, &DesktopShortcutService::activated, &service,
        [&events](const QString &id) { events << QStringLiteral("down:") + id; });
    QObject::connect(&service, &DesktopShortcutService::deactivated, &service,
        [&events](const QString &id) { events << QStringLiteral("up:") + id; });
}

} // namespace

TEST(DesktopShortcutService, FindsThePortalFirstThenKdeThenNothing)
{
    ShortcutBus bus(QStringLiteral("find"));
    if (!bus.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    // Nothing on the bus: no service, and the search ends within its limit.
    auto none = runTask(DesktopShortcutService::find(bus.client, 2000));
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr);

    vantrel::test::StandInKGlobalAccel kde(bus.server);
    ASSERT_TRUE(kde.publish());
    auto kdeOnly = runTask(DesktopShortcutService::find(bus.client, 2000));
    ASSERT_TRUE(kdeOnly.has_value() && *kdeOnly);
    EXPECT_EQ((*kdeOnly)->kind(), DesktopShortcutService::Kind::kde);

    vantrel::test::StandInGlobalShortcutsPortal portal(bus.server);
    ASSERT_TRUE(portal.publish());
    auto both = runTask(DesktopShortcutService::find(bus.client, 2000));
    ASSERT_TRUE(both.has_value() && *both);
    EXPECT_EQ((*both)->kind(), DesktopShortcutService::Kind::portal);
}

TEST(DesktopShortcutService, PortalBindsInOneSessionAndReportsPressAndRelease)
{
    ShortcutBus bus(QStringLiteral("portal"));
    if (!bus.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    vantrel::test::StandInGlobalShortcutsPortal portal(bus.server);
    ASSERT_TRUE(portal.publish());
    portal.triggers.insert(QStringLiteral("toggle-chat"), QStringLiteral("Alt+Space"));

    auto service = std::make_unique<PortalShortcutService>(bus.client);
    QStringList events;
    recordPresses(*service, events);

    const auto bound = runTask(service->bind(shortcuts));
    ASSERT_TRUE(bound.has_value() && bound->has_value());
    EXPECT_EQ(bound->value().value(QStringLiteral("toggle-chat")), QStringLiteral("Alt+Space"));
    EXPECT_TRUE(bound->value().contains(QStringLiteral("push-to-talk-hold")));
    // One session, bound once with both shortcuts as given.
    ASSERT_EQ(portal.sessions.size(), 1);
    ASSERT_EQ(portal.bindings.size(), 1);
    EXPECT_EQ(portal.bindings[0].session, portal.sessions[0]);
    EXPECT_EQ(service->sessionHandle(), portal.sessions[0]);
    const auto &sent = portal.bindings[0].shortcuts;
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].id, QStringLiteral("toggle-chat"));
    EXPECT_EQ(sent[0].properties.value(QStringLiteral("description")).toString(),
        QStringLiteral("Open or close the chat panel"));
    EXPECT_EQ(sent[0].properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("ALT+space"));
    EXPECT_FALSE(sent[1].properties.contains(QStringLiteral("preferred_trigger")));

    // Press and release of this session's shortcuts; another session's are not ours.
    portal.press(portal.sessions[0], QStringLiteral("push-to-talk-hold"));
    portal.press(QStringLiteral("/org/freedesktop/portal/desktop/session/1_99/other"), QStringLiteral("toggle-chat"));
    portal.release(portal.sessions[0], QStringLiteral("push-to-talk-hold"));
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(
        events, (QStringList { QStringLiteral("down:push-to-talk-hold"), QStringLiteral("up:push-to-talk-hold") }));

    // Binding again (a feature switched off) closes the old session and makes a new one.
    const QList<DesktopShortcut> chatOnly { shortcuts[0] };
    ASSERT_TRUE(runTask(service->bind(chatOnly)).value_or(std::nullopt).has_value());
    ASSERT_EQ(portal.sessions.size(), 2);
    EXPECT_TRUE(waitUntil([&] { return portal.isClosed(portal.sessions[0]); }));
    EXPECT_EQ(portal.ids(1), QStringList { QStringLiteral("toggle-chat") });
    events.clear();
    portal.press(portal.sessions[0], QStringLiteral("toggle-chat")); // the closed session
    portal.press(portal.sessions[1], QStringLiteral("toggle-chat"));
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList { QStringLiteral("down:toggle-chat") });

    // Nothing to bind: the session goes and no new one is made; the service's end closes its own.
    ASSERT_TRUE(runTask(service->bind({})).value_or(std::nullopt).has_value());
    EXPECT_EQ(portal.sessions.size(), 2);
    EXPECT_TRUE(waitUntil([&] { return portal.isClosed(portal.sessions[1]); }));
}

TEST(DesktopShortcutService, PortalDialogCancelledBindsNothing)
{
    ShortcutBus bus(QStringLiteral("cancel"));
    if (!bus.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    vantrel::test::StandInGlobalShortcutsPortal portal(bus.server);
    ASSERT_TRUE(portal.publish());
    portal.bindResponse = 1; // the user closed the desktop's dialog
    PortalShortcutService service(bus.client);
    const auto bound = runTask(service.bind(shortcuts));
    ASSERT_TRUE(bound.has_value());
    EXPECT_FALSE(bound->has_value());
    ASSERT_EQ(portal.sessions.size(), 1);
    // The session of a refused binding is not kept.
    EXPECT_TRUE(waitUntil([&] { return portal.isClosed(portal.sessions[0]); }));
    EXPECT_TRUE(service.sessionHandle().isEmpty());
}

TEST(DesktopShortcutService, KdeRegistersActivatesAndKeepsTheUsersKeys)
{
    ShortcutBus bus(QStringLiteral("kde"));
    if (!bus.ready())
        VANTREL_MISSING_TOOL() << "dbus-daemon not available";
    vantrel::test::StandInKGlobalAccel kde(bus.server);
    ASSERT_TRUE(kde.publish());
    // The user moved the chat to Meta+C in the desktop's settings on an earlier start.
    kde.userKeys.insert(QStringLiteral("toggle-chat"), { (Qt::META | Qt::Key_C).toCombined() });

    auto service = std::make_unique<KGlobalAccelShortcutService>(bus.client);
    QStringList events;
    recordPresses(*service, events);

    const auto bound = runTask(service->bind(shortcuts));
    ASSERT_TRUE(bound.has_value() && bound->has_value());
    EXPECT_EQ(bound->value().value(QStringLiteral("toggle-chat")),
        QKeySequence(Qt::META | Qt::Key_C).toString(QKeySequence::NativeText));
    EXPECT_EQ(bound->value().value(QStringLiteral("push-to-talk-hold")), QString());

    const QStringList chatId { QStringLiteral("ai.vantrel.Vantrel"), QStringLiteral("toggle-chat"),
        QStringLiteral("Vantrel"), QStringLiteral("Open or close the chat panel") };
    ASSERT_EQ(kde.registered.size(), 2);
    EXPECT_EQ(kde.registered[0], chatId);
    ASSERT_EQ(kde.set.size(), 2);
    EXPECT_EQ(kde.set[0].actionId, chatId);
    EXPECT_EQ(kde.set[0].keys, QList<int> { (Qt::ALT | Qt::Key_Space).toCombined() });
    EXPECT_EQ(kde.set[0].flags, 2u); // SetPresent, autoloading: a key the user chose stays
    EXPECT_TRUE(kde.set[1].keys.isEmpty());

    kde.press(QStringLiteral("ai.vantrel.Vantrel"), QStringLiteral("push-to-talk-hold"));
    kde.press(QStringLiteral("org.kde.konsole"), QStringLiteral("toggle-chat")); // another app's
    kde.release(QStringLiteral("ai.vantrel.Vantrel"), QStringLiteral("push-to-talk-hold"));
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(
        events, (QStringList { QStringLiteral("down:push-to-talk-hold"), QStringLiteral("up:push-to-talk-hold") }));

    // A shortcut no longer wanted is made inactive (its key stays the user's); so are the rest
    // when the service goes.
    const QList<DesktopShortcut> chatOnly { shortcuts[0] };
    ASSERT_TRUE(runTask(service->bind(chatOnly)).value_or(std::nullopt).has_value());
    ASSERT_EQ(kde.inactive.size(), 1);
    EXPECT_EQ(kde.inactive[0].value(1), QStringLiteral("push-to-talk-hold"));
    events.clear();
    kde.press(QStringLiteral("ai.vantrel.Vantrel"), QStringLiteral("push-to-talk-hold"));
    kde.press(QStringLiteral("ai.vantrel.Vantrel"), QStringLiteral("toggle-chat"));
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList { QStringLiteral("down:toggle-chat") });
    service.reset();
    ASSERT_TRUE(waitUntil([&] { return kde.inactive.size() == 2; }));
    EXPECT_EQ(kde.inactive[1], chatId);
}
