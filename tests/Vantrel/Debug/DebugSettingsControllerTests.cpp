// The Debug tab's operations without its view: the attach-only marker with the development
// `vantrel` tool recording the uninstall, the icon override, the session store path in a real
// configuration file, the project root, the catalog reload guard, the debug voice states and
// the deep-link key.
#include "DebugControllerFixture.h"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace Qt::StringLiterals;
using namespace DebugControllerFixture;
using vantrel::test::runTask;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

// ---- pure helpers ----

TEST(DebugSettingsHelpers, EffectiveCanvasKeySampleLinkAndMask)
{
    const std::pair<const char *, const char *> keys[]
        = { { "", "main" }, { "  \n\t ", "main" }, { " work ", "work" }, { "../x", "../x" } };
    for (const auto &[typed, effective] : keys)
        EXPECT_EQ(DebugCanvasExercises::effectiveCanvasKey(QString::fromLatin1(typed)), QString::fromLatin1(effective))
            << typed;
    EXPECT_EQ(DebugDeepLinkKey::sampleDeepLink(u"k3y-_"_s),
        u"vantrel://agent?message=Hello%20from%20deep%20link&key=k3y-_"_s);
    const QString key = u"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde"_s;
    const QString masked = DebugDeepLinkKey::maskedKey(key);
    EXPECT_EQ(masked.size(), key.size());
    EXPECT_TRUE(masked.endsWith(u"bcde"_s));
    EXPECT_FALSE(masked.contains(u"AbCd"_s));
    EXPECT_EQ(DebugDeepLinkKey::maskedKey(QString()), QString());

    const QString page = DebugCanvasExercises::samplePage(u"2026-12-15T09:30:05Z"_s);
    EXPECT_TRUE(page.startsWith(u"<!doctype html>"_s));
    for (const char *needle :
        { "<title>Canvas Debug</title>", "generated: 2026-12-15T09:30:05Z", "id=\"ua\"", "id=\"btn\"",
            "id=\"count\">0<", "#0a0a0f", "#22c55e", "repeat(12, 1fr)", "'Canvas Debug (' + count + ')'" })
        EXPECT_TRUE(page.contains(QString::fromLatin1(needle))) << needle;
    EXPECT_EQ(page.count(u"class=\"box\""_s), 6);
}

// ---- gateway startup ----

TEST_F(DebugController, AttachOnlyWritesTheMarkerAndTheToolUninstallsTheService)
{
#ifndef VANTREL_DEV_TOOL_PATH
    GTEST_SKIP() << "the development vantrel tool is not built";
#else
    // The real uninstall: the development tool first on PATH, managing services directly.
    context.environment.insert(
        u"PATH"_s, QFileInfo(QStringLiteral(VANTREL_DEV_TOOL_PATH)).path() + u":/usr/bin:/bin"_s);
    context.environment.insert(u"VANTREL_SERVICE_MANAGER"_s, u"direct"_s);
    const QString unit = GatewayLaunchAgentManager::unitPath(context);
    test::writeFile(unit, "[Service]\nExecStart=/bin/true\n");
    DebugSettingsController::Dependencies d = deps();
    // What the controller does by default, counted when it ends: the test waits for every
    // uninstall it started, so no tool run outlives it.
    int uninstallsEnded = 0;
    d.uninstallGatewayService = [this, &uninstallsEnded]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> failure = co_await GatewayLaunchAgentManager::set(
            context, false, QCoreApplication::applicationFilePath(), GatewayEnvironment::gatewayPort(context));
        ++uninstallsEnded;
        co_return failure;
    };
    DebugSettingsController controller(d);
    const QString marker = controller.attachOnly().markerPath();
    EXPECT_TRUE(marker.startsWith(isolated.path(u"state"_s)));
    EXPECT_FALSE(controller.attachOnly().launchAgentWriteDisabled());

    controller.attachOnly().setLaunchAgentWriteDisabled(true);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(controller.attachOnly().launchAgentWriteDisabled());
    EXPECT_FALSE(controller.attachOnly().launchAgentWriteError());
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(unit); }, 20000)) << unit.toStdString();

    // Off removes the marker and installs nothing again.
    controller.attachOnly().setLaunchAgentWriteDisabled(false);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(controller.attachOnly().launchAgentWriteDisabled());
    EXPECT_FALSE(QFileInfo::exists(unit));

    // A new controller starts from the marker.
    controller.attachOnly().setLaunchAgentWriteDisabled(true);
    DebugSettingsController again(deps());
    EXPECT_TRUE(again.attachOnly().launchAgentWriteDisabled());
    EXPECT_TRUE(waitUntil([&] { return uninstallsEnded == 2; }, 20000));
#endif
}

TEST_F(DebugController, AFailedMarkerWriteShowsItsErrorAndFollowsTheFile)
{
    // The state folder cannot be made: a plain file stands where its parent should be.
    test::writeFile(isolated.path(u"blocked"_s), "not a folder");
    context.environment.insert(u"VANTREL_STATE_DIR"_s, isolated.path(u"blocked/state"_s));
    DebugSettingsController controller(deps());
    QSignalSpy changed(&controller, &DebugSettingsController::changed);
    controller.attachOnly().setLaunchAgentWriteDisabled(true);
    ASSERT_TRUE(controller.attachOnly().launchAgentWriteError());
    EXPECT_FALSE(controller.attachOnly().launchAgentWriteError()->isEmpty());
    EXPECT_FALSE(controller.attachOnly().launchAgentWriteDisabled());
    EXPECT_EQ(uninstalls, 0);
    EXPECT_GE(changed.count(), 1);
}

// ---- experiments ----

TEST_F(DebugController, IconOverrideIsStoredAndAppliedWhenItIsAChoice)
{
    DebugSettingsController controller(deps());
    EXPECT_EQ(controller.iconOverride().iconOverrideRaw(), u"system"_s);
    controller.iconOverride().setIconOverrideRaw(u"mainBash"_s);
    EXPECT_EQ(defaults->string(u"vantrel.debug.iconOverride"_s), u"mainBash"_s);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(IconOverrideSelections::rawValue(applied.first()), u"mainBash"_s);
    controller.iconOverride().setIconOverrideRaw(u"sparkles"_s);
    EXPECT_EQ(controller.iconOverride().iconOverrideRaw(), u"sparkles"_s);
    EXPECT_EQ(applied.size(), 1);
    DebugSettingsController reopened(deps());
    EXPECT_EQ(reopened.iconOverride().iconOverrideRaw(), u"sparkles"_s);
}

// ---- session store ----

TEST_F(DebugController, SessionStoreSaveKeepsEveryOtherSetting)
{
    const QString config = isolated.path(u"state/vantrel.json"_s);
    ASSERT_EQ(VantrelPaths::configURL(), config);
    const QString fallback = isolated.path(u"state/sessions/sessions.json"_s);
    struct Case
    {
        const char *name;
        std::optional<QByteArray> before; // absent: no file
        const char *typed;
        const char *expectedStore;
        QStringList keptKeys;
    };
    const Case cases[] = {
        { "no file", std::nullopt, " /data/sessions.json ", "/data/sessions.json", {} },
        { "session is text", QByteArray(R"({"session":"old","gateway":{"port":19001}})"), "/s.json", "/s.json",
            { u"gateway"_s } },
        { "json5 with siblings",
            QByteArray("{\n // mine\n gateway: {mode: 'local'},\n session: {scope: 'per-sender', "
                       "store: '/old.json'},\n}\n"),
            "/new.json", "/new.json", { u"gateway"_s } },
        { "blank field", QByteArray(R"({"session":{"store":"/x.json","idleMinutes":30}})"), "  ", nullptr, {} },
    };
    for (const Case &c : cases) {
        QFile::remove(config);
        if (c.before)
            test::writeFile(config, *c.before);
        DebugSettingsController controller(deps());
        controller.paths().setSessionStorePath(QString::fromLatin1(c.typed));
        controller.paths().saveSessionStorePath();
        EXPECT_FALSE(controller.paths().sessionStoreSaveError())
            << c.name << ": " << controller.paths().sessionStoreSaveError()->toStdString();
        EXPECT_EQ(controller.paths().sessionStorePath(), QString::fromLatin1(c.typed)) << c.name; // the field stays
        const protocol::AnyCodable::Object root = parse(readAll(config));
        ASSERT_TRUE(root.count(u"session"_s)) << c.name;
        const protocol::AnyCodable &session = root.at(u"session"_s);
        ASSERT_TRUE(session.isObject()) << c.name;
        const QString expected = c.expectedStore ? QString::fromLatin1(c.expectedStore) : fallback;
        EXPECT_EQ(session.find(u"store"_s)->asString(), expected) << c.name;
        for (const QString &key : c.keptKeys)
            EXPECT_TRUE(root.count(key)) << c.name << " lost " << key.toStdString();
        EXPECT_TRUE(root.count(u"meta"_s)) << c.name; // written through the guarded save
        controller.paths().loadSessionStorePath();
        EXPECT_EQ(controller.paths().sessionStorePath(), expected) << c.name;
    }
    // Other members of "session" stay.
    test::writeFile(config, R"({"session":{"scope":"per-sender"}})");
    DebugSettingsController controller(deps());
    controller.paths().setSessionStorePath(u"/keep.json"_s);
    controller.paths().saveSessionStorePath();
    const protocol::AnyCodable::Object root = parse(readAll(config));
    EXPECT_EQ(root.at(u"session"_s).find(u"scope"_s)->asString(), u"per-sender"_s);
    EXPECT_TRUE(QFileInfo::exists(VantrelConfigFile::auditLogPath()));
}

TEST_F(DebugController, SessionStoreRefusesAFileThatIsNoObject)
{
    const QString config = isolated.path(u"state/vantrel.json"_s);
    const QByteArray broken("{ this is not: json at all");
    test::writeFile(config, broken);
    DebugSettingsController controller(deps());
    controller.paths().loadSessionStorePath();
    EXPECT_EQ(controller.paths().sessionStorePath(), isolated.path(u"state/sessions/sessions.json"_s));
    controller.paths().setSessionStorePath(u"/new.json"_s);
    controller.paths().saveSessionStorePath();
    ASSERT_TRUE(controller.paths().sessionStoreSaveError());
    EXPECT_TRUE(controller.paths().sessionStoreSaveError()->contains(u"not a JSON object"_s));
    EXPECT_EQ(readAll(config), broken);
    test::writeFile(config, "[1, 2]");
    controller.paths().saveSessionStorePath();
    EXPECT_TRUE(controller.paths().sessionStoreSaveError());
    EXPECT_EQ(readAll(config), QByteArray("[1, 2]"));
}

// ---- project root ----

TEST_F(DebugController, ProjectRootIsStoredAsTypedAndResetToTheDefaultFolder)
{
    DebugSettingsController controller(deps());
    controller.paths().setGatewayRootInput(u" ~/src/vantrel "_s);
    controller.paths().saveRelayRoot();
    EXPECT_EQ(defaults->string(u"vantrel.gatewayProjectRootPath"_s), u" ~/src/vantrel "_s);
    controller.paths().resetRelayRoot();
    EXPECT_EQ(controller.paths().gatewayRootInput(), QDir(isolated.root()).filePath(u"Projects/vantrel"_s));
    EXPECT_EQ(defaults->string(u"vantrel.gatewayProjectRootPath"_s), controller.paths().gatewayRootInput());
}

// ---- model catalog ----

TEST_F(DebugController, OneCatalogLoadAtATime)
{
    auto pending = AsyncPromise<QList<ModelChoice>>::create();
    QStringList loads;
    DebugSettingsController::Dependencies d = deps();
    d.loadModels = [&loads, pending](QString path) -> QCoro::Task<QList<ModelChoice>> {
        loads << path;
        co_return co_await pending->wait();
    };
    DebugSettingsController controller(d);
    controller.catalog().setModelCatalogPath(u"/first/models.generated.ts"_s);
    auto first = controller.catalog().reloadModels();
    EXPECT_TRUE(controller.catalog().modelsLoading());
    ASSERT_TRUE(runVoidTask(controller.catalog().catalogFileChosen(u"/second/models.generated.ts"_s)));
    EXPECT_EQ(controller.catalog().modelCatalogPath(), u"/second/models.generated.ts"_s);
    EXPECT_EQ(loads, QStringList { u"/first/models.generated.ts"_s }); // skipped, not queued
    pending->resolve({ ModelChoice {}, ModelChoice {}, ModelChoice {} });
    ASSERT_TRUE(runVoidTask(std::move(first)));
    EXPECT_FALSE(controller.catalog().modelsLoading());
    EXPECT_EQ(controller.catalog().modelsCount(), 3);
    EXPECT_EQ(defaults->integer(u"vantrel.debug.modelCatalogReloadBump"_s), 1);

    ASSERT_TRUE(runVoidTask(controller.catalog().catalogFileChosen(std::nullopt))); // cancelled
    EXPECT_EQ(controller.catalog().modelCatalogPath(), u"/second/models.generated.ts"_s);
}

TEST_F(DebugController, ACatalogErrorReplacesTheCount)
{
    DebugSettingsController::Dependencies d = deps();
    d.loadModels = [](QString) -> QCoro::Task<QList<ModelChoice>> {
        throw ModelCatalogError(u"Model catalog file not found"_s);
        co_return QList<ModelChoice> {};
    };
    DebugSettingsController controller(d);
    controller.catalog().showCatalogState(12, std::nullopt);
    ASSERT_TRUE(runVoidTask(controller.catalog().reloadModels()));
    EXPECT_EQ(controller.catalog().modelsError(), u"Model catalog file not found"_s);
    EXPECT_FALSE(controller.catalog().modelsCount());
}

// ---- debug voice ----

TEST_F(DebugController, DebugVoiceShowsExactlyOneOutcome)
{
    auto pending = AsyncPromise<DebugActionResult>::create();
    int sends = 0;
    DebugSettingsController::Dependencies d = deps();
    d.sendDebugVoice = [&sends, pending]() -> QCoro::Task<DebugActionResult> {
        ++sends;
        co_return co_await pending->wait();
    };
    DebugSettingsController controller(d);
    auto send = controller.voice().sendVoiceDebug();
    EXPECT_TRUE(controller.voice().debugSendInFlight());
    ASSERT_TRUE(runVoidTask(controller.voice().sendVoiceDebug())); // refused while one runs
    EXPECT_EQ(sends, 1);
    pending->resolve(DebugActionResult::failure(u"Send failed: agent rpc unavailable"_s));
    ASSERT_TRUE(runVoidTask(std::move(send)));
    EXPECT_FALSE(controller.voice().debugSendInFlight());
    EXPECT_FALSE(controller.voice().debugSendStatus());
    EXPECT_EQ(controller.voice().debugSendError(), u"Send failed: agent rpc unavailable"_s);
}

// ---- deep-link key ----

TEST_F(DebugController, TheKeyIsMaskedUntilRevealed)
{
    DebugSettingsController controller(deps());
    ASSERT_TRUE(runVoidTask(controller.deepLink().loadDeepLinkKey()));
    EXPECT_EQ(controller.deepLink().deepLinkKey().size(), 43);
    EXPECT_FALSE(controller.deepLink().deepLinkKeyRevealed());
    controller.deepLink().setDeepLinkKeyRevealed(true);
    EXPECT_TRUE(controller.deepLink().deepLinkKeyRevealed());
}
