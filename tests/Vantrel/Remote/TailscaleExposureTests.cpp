// The Tailscale exposure settings: what loading reads, what each write leaves in the
// configuration, when the gateway restarts, and the card over them (offscreen). The gateway
// restart is counted by a fake (systemd is not here); the configuration is real data.
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Remote/TailscaleExposureSettings.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Remote/Widgets/TailscaleIntegrationSection.h"
#include "Vantrel/Support/TextSupport.h"

#include "SshdFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <stdexcept>

using namespace vantrel;
using namespace std::chrono_literals;
using protocol::AnyCodable;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

AnyCodable::Object object(std::initializer_list<std::pair<const QString, AnyCodable>> members)
{
    return AnyCodable::Object(members);
}

std::optional<AnyCodable> at(const ConfigRoot &root, const QStringList &path)
{
    const AnyCodable::Object *current = &root;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const auto it = current->find(path[i]);
        if (it == current->end())
            return std::nullopt;
        if (i + 1 == path.size())
            return it->second;
        if (!it->second.isObject())
            return std::nullopt;
        current = &it->second.asObject();
    }
    return std::nullopt;
}

QString text(const ConfigRoot &root, const QString &dotted)
{
    const auto value = at(root, dotted.split(QLatin1Char('.')));
    return value && value->isString() ? value->asString() : QStringLiteral("<absent>");
}

struct Rig
{
    ConfigRoot config;
    bool unreadable = false;
    int saves = 0;
    int restarts = 0;
    std::unique_ptr<TailscaleExposureSettings> settings;

    explicit Rig(ConfigRoot initial, ConnectionMode mode = ConnectionMode::local, bool paused = false)
        : config(std::move(initial))
    {
        TailscaleExposureSettings::Dependencies deps;
        deps.load = [this]() -> QCoro::Task<ConfigRoot> {
            if (unreadable)
                throw std::runtime_error("vantrel.json is not valid JSON");
            auto copy = config; // a copy: co_return moves from what it names
            co_return copy;
        };
        deps.save = [this](ConfigRoot root) -> QCoro::Task<void> {
            ++saves;
            config = std::move(root);
            co_return;
        };
        deps.restartGateway = [this]() -> QCoro::Task<void> {
            ++restarts;
            co_return;
        };
        settings = std::make_unique<TailscaleExposureSettings>(deps);
        settings->setConnection(mode, paused);
    }
    void load() { runVoidTask(settings->loadConfig()); }
};

ConfigRoot configWith(const AnyCodable::Object &gateway)
{
    return { { QStringLiteral("keep"), AnyCodable(qint64(1)) }, { QStringLiteral("gateway"), AnyCodable(gateway) } };
}

} // namespace

TEST(TailscaleExposure, LoadingReadsModeAndCredentialsWithoutWriting)
{
    struct Case
    {
        AnyCodable::Object gateway;
        GatewayTailscaleMode mode;
        bool require;
        QString password;
    };
    const Case cases[] = {
        { {}, GatewayTailscaleMode::serve, false, QString() },
        { object({ { QStringLiteral("tailscale"), object({ { QStringLiteral("mode"), QStringLiteral("Serve") } }) } }),
            GatewayTailscaleMode::off, false, QString() },
        { object({ { QStringLiteral("tailscale"), object({ { QStringLiteral("mode"), QStringLiteral("funnel") } }) },
              { QStringLiteral("auth"), object({ { QStringLiteral("password"), QStringLiteral("pw") } }) } }),
            GatewayTailscaleMode::funnel, false, QStringLiteral("pw") },
        { object({ { QStringLiteral("auth"), object({ { QStringLiteral("allowTailscale"), false } }) } }),
            GatewayTailscaleMode::serve, true, QString() },
        { object({ { QStringLiteral("auth"),
              object({ { QStringLiteral("allowTailscale"), true },
                  { QStringLiteral("mode"), QStringLiteral("password") } }) } }),
            GatewayTailscaleMode::serve, true, QString() },
        { object({ { QStringLiteral("auth"), object({ { QStringLiteral("mode"), QStringLiteral("token") } }) } }),
            GatewayTailscaleMode::serve, false, QString() },
        { object({ { QStringLiteral("tailscale"), QStringLiteral("not an object") } }), GatewayTailscaleMode::serve,
            false, QString() },
    };
    for (const Case &c : cases) {
        Rig rig(configWith(c.gateway));
        rig.load();
        EXPECT_TRUE(rig.settings->hasLoaded());
        EXPECT_EQ(rig.settings->mode(), c.mode);
        EXPECT_EQ(rig.settings->requireCredentialsForServe(), c.require);
        EXPECT_EQ(rig.settings->password(), c.password);
        // Loading is no user action: nothing written, nothing restarted.
        EXPECT_EQ(rig.saves, 0);
        EXPECT_EQ(rig.restarts, 0);
    }
}

TEST(TailscaleExposure, WritesPerModeKeepOtherKeys)
{
    const AnyCodable::Object gateway = object({ { QStringLiteral("bind"), QStringLiteral("lan") },
        { QStringLiteral("port"), qint64(18789) },
        { QStringLiteral("tailscale"), object({ { QStringLiteral("resetOnExit"), true } }) },
        { QStringLiteral("auth"),
            object({ { QStringLiteral("token"), QStringLiteral("tok") },
                { QStringLiteral("mode"), QStringLiteral("token") }, { QStringLiteral("allowTailscale"), true } }) } });

    // Off: the mode, and gateway.auth stays (token auth survives); only allowTailscale goes.
    ConfigRoot off
        = TailscaleExposureSettings::buildTailscaleConfig(configWith(gateway), GatewayTailscaleMode::off, false, {});
    EXPECT_EQ(text(off, QStringLiteral("gateway.tailscale.mode")), QStringLiteral("off"));
    EXPECT_EQ(text(off, QStringLiteral("gateway.bind")), QStringLiteral("lan"));
    EXPECT_EQ(text(off, QStringLiteral("gateway.auth.token")), QStringLiteral("tok"));
    EXPECT_EQ(text(off, QStringLiteral("gateway.auth.mode")), QStringLiteral("token"));
    EXPECT_FALSE(at(off, { QStringLiteral("gateway"), QStringLiteral("auth"), QStringLiteral("allowTailscale") }));
    EXPECT_TRUE(at(off, { QStringLiteral("gateway"), QStringLiteral("tailscale"), QStringLiteral("resetOnExit") }));
    EXPECT_TRUE(at(off, { QStringLiteral("keep") }));

    ConfigRoot serve
        = TailscaleExposureSettings::buildTailscaleConfig(configWith(gateway), GatewayTailscaleMode::serve, false, {});
    EXPECT_EQ(text(serve, QStringLiteral("gateway.bind")), QStringLiteral("loopback"));
    EXPECT_EQ(
        at(serve, { QStringLiteral("gateway"), QStringLiteral("auth"), QStringLiteral("allowTailscale") })->boolValue(),
        true);
    EXPECT_EQ(text(serve, QStringLiteral("gateway.auth.mode")), QStringLiteral("<absent>"));
    EXPECT_EQ(text(serve, QStringLiteral("gateway.auth.token")), QStringLiteral("tok"));

    for (const auto &[mode, require] :
        { std::pair { GatewayTailscaleMode::serve, true }, std::pair { GatewayTailscaleMode::funnel, false } }) {
        ConfigRoot locked = TailscaleExposureSettings::buildTailscaleConfig(
            configWith(gateway), mode, require, QStringLiteral("s3cret"));
        EXPECT_EQ(text(locked, QStringLiteral("gateway.tailscale.mode")), GatewayTailscaleModes::rawValue(mode));
        EXPECT_EQ(text(locked, QStringLiteral("gateway.auth.mode")), QStringLiteral("password"));
        EXPECT_EQ(text(locked, QStringLiteral("gateway.auth.password")), QStringLiteral("s3cret"));
        EXPECT_EQ(at(locked, { QStringLiteral("gateway"), QStringLiteral("auth"), QStringLiteral("allowTailscale") })
                      ->boolValue(),
            false);
        EXPECT_EQ(text(locked, QStringLiteral("gateway.auth.token")), QStringLiteral("tok"));
    }
}

TEST(TailscaleExposure, ApplyingValidatesSavesAndRestarts)
{
    Rig rig(configWith({}));
    rig.load();
    // Funnel without a password: refused, nothing written.
    runVoidTask(rig.settings->chooseMode(GatewayTailscaleMode::funnel));
    EXPECT_EQ(rig.settings->validationMessage(), QStringLiteral("Password required for this mode."));
    EXPECT_EQ(rig.saves, 0);
    rig.settings->editPassword(QStringLiteral("   "));
    runVoidTask(rig.settings->applySettings());
    EXPECT_EQ(rig.saves, 0);

    rig.settings->editPassword(QStringLiteral("  hunter2 "));
    EXPECT_EQ(rig.saves, 0); // typing alone does not apply
    runVoidTask(rig.settings->applySettings());
    EXPECT_FALSE(rig.settings->validationMessage());
    EXPECT_EQ(rig.saves, 1);
    EXPECT_EQ(text(rig.config, QStringLiteral("gateway.auth.password")), QStringLiteral("hunter2"));
    EXPECT_EQ(rig.settings->password(), QStringLiteral("  hunter2 "));
    const QString file = PathDisplaySupport::abbreviatingHome(VantrelPaths::configURL());
    EXPECT_EQ(rig.settings->statusMessage(), QStringLiteral("Saved to %1. Restarting gateway\u2026").arg(file));
    EXPECT_EQ(rig.restarts, 1);

    // Paused: saved, not restarted.
    rig.settings->setConnection(ConnectionMode::local, true);
    runVoidTask(rig.settings->chooseMode(GatewayTailscaleMode::off));
    EXPECT_EQ(rig.settings->statusMessage(), QStringLiteral("Saved to %1. Restart the gateway to apply.").arg(file));
    EXPECT_EQ(rig.restarts, 1);
    EXPECT_EQ(rig.saves, 2);

    // Unreadable configuration: refused with a message, the file is left alone.
    rig.unreadable = true;
    rig.settings->setConnection(ConnectionMode::local, false);
    runVoidTask(rig.settings->chooseMode(GatewayTailscaleMode::serve));
    EXPECT_EQ(rig.saves, 2);
    EXPECT_EQ(rig.restarts, 1);
    ASSERT_TRUE(rig.settings->statusMessage());
    EXPECT_TRUE(rig.settings->statusMessage()->startsWith(QStringLiteral("Could not read the configuration")));

    // Before loading, nothing applies.
    Rig fresh(configWith({}));
    runVoidTask(fresh.settings->applySettings());
    runVoidTask(fresh.settings->chooseMode(GatewayTailscaleMode::off));
    EXPECT_EQ(fresh.saves, 0);
}

TEST(TailscaleExposure, CardFollowsStateAndRefreshesOnlyWhileShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeScript(dir.filePath(QStringLiteral("bin/tailscale")),
        R"(echo x >> ")" + dir.filePath(QStringLiteral("runs")).toUtf8() + R"("
/bin/cat <<'EOF'
{"BackendState":"Running","Self":{"DNSName":"box.tail1.ts.net.","TailscaleIPs":["100.100.1.2"]}}
EOF
)"));
    TailscaleServiceDependencies deps;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")));
    deps.command.environment = env;
    deps.command.candidates = { QStringLiteral("tailscale") };
    deps.detectTailnetIPv4 = [] { return std::optional<QString>(); };
    deps.refreshEndpoints = []() -> QCoro::Task<void> { co_return; };
    deps.openUrl = [](const QUrl &) { return true; };
    TailscaleService service(deps);
    Rig rig(configWith({}), ConnectionMode::remote);
    TailscaleIntegrationSection card(rig.settings.get(), &service, 50ms);
    const auto runs = [&dir] {
        QFile file(dir.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };

    card.show();
    ASSERT_TRUE(waitUntil([&] { return card.isStatusTimerActive(); }));
    EXPECT_TRUE(rig.settings->hasLoaded());
    EXPECT_TRUE(service.isRunning());
    // The periodic refresh runs while shown...
    ASSERT_TRUE(waitUntil([&] { return runs() >= 3; }));
    // ...and stops when hidden.
    card.hide();
    EXPECT_FALSE(card.isStatusTimerActive());

    // Remote mode: disabled, with the note.
    card.show();
    const auto labels = card.findChildren<QLabel *>();
    const auto note = std::find_if(labels.begin(), labels.end(), [](QLabel *l) {
        return l->text() == QStringLiteral("Local mode required. Update settings on the gateway host.");
    });
    ASSERT_NE(note, labels.end());
    EXPECT_TRUE((*note)->isVisible());
    QPushButton *dashboard = nullptr;
    for (QPushButton *button : card.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("https://box.tail1.ts.net/ui/"))
            dashboard = button;
    }
    ASSERT_NE(dashboard, nullptr);
    EXPECT_TRUE(dashboard->isVisible());
    EXPECT_FALSE(dashboard->isEnabled());
    const auto *password = card.findChild<QLineEdit *>();
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rig.saves, 0);
}
