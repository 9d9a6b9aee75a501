// The skills settings model against a scripted gateway (it can hold a reply back and fail on
// cue), and the row model's derived values as tables.

#include "Vantrel/Skills/SkillRowModel.h"
#include "Vantrel/Skills/SkillsSettingsModel.h"
#include "VantrelKit/Gateway/GatewayErrors.h"
#include "VantrelProtocol/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>

namespace SkillsSettingsModelTests {

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;
using protocol::AnyCodable;
using test::runVoidTask;

namespace {

SkillStatus skill(const QString &name, const QString &key = {})
{
    SkillStatus s;
    s.name = name;
    s.skillKey = key.isEmpty() ? name : key;
    s.eligible = true;
    return s;
}

// Releases held replies.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool held = false;
    void release()
    {
        held = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

struct Script
{
    QList<SkillStatus> skills;
    bool statusFails = false;
    bool updateFails = false;
    bool installFails = false;
    SkillInstallResult installResult { true, "Installed gh"_L1, std::nullopt, std::nullopt, std::nullopt };
    QList<AnyCodable> updates;
    QStringList installs;
    int statusCalls = 0;
    Gate statusGate;

    SkillsGateway gateway()
    {
        SkillsGateway g;
        g.status = [this]() -> QCoro::Task<SkillsStatusReport> {
            ++statusCalls;
            if (statusGate.held)
                co_await qCoro(&statusGate, &Gate::opened);
            if (statusFails)
                throw GatewayTransportError(QStringLiteral("GatewayEndpoint"), 1, QStringLiteral("no gateway"));
            co_return SkillsStatusReport { "/w"_L1, "/m"_L1, skills };
        };
        g.update = [this](SkillsGateway::Object params) -> QCoro::Task<SkillUpdateResult> {
            updates.append(AnyCodable(params));
            if (updateFails)
                throw GatewayResponseError(
                    "skills.update"_L1, QStringLiteral("INVALID_REQUEST"), "unknown skill"_L1, std::nullopt);
            co_return SkillUpdateResult { true, params.at("skillKey"_L1).asString(), std::nullopt };
        };
        g.install = [this](QString name, QString id, int timeoutMs) -> QCoro::Task<SkillInstallResult> {
            installs.append(name + ' '_L1 + id + ' '_L1 + QString::number(timeoutMs));
            if (installFails)
                throw GatewayTransportError(QStringLiteral("GatewayEndpoint"), 1, QStringLiteral("timed out"));
            auto copy = installResult; // a copy: co_return moves from what it names
            co_return copy;
        };
        return g;
    }
};

struct SkillsSettingsModelFixture
{
    Script script;
    ConnectionMode mode = ConnectionMode::local;
    bool switchWorks = true;
    int switches = 0;
    std::unique_ptr<SkillsSettingsModel> model;

    SkillsSettingsModelFixture()
    {
        SkillsSettingsModel::Environment env;
        env.gateway = script.gateway();
        env.connectionMode = [this] { return mode; };
        env.switchToLocal = [this]() -> QCoro::Task<bool> {
            ++switches;
            if (switchWorks)
                mode = ConnectionMode::local;
            auto copy = switchWorks;
            co_return copy;
        };
        model = std::make_unique<SkillsSettingsModel>(std::move(env));
    }
};

QStringList names(const QList<SkillStatus> &skills)
{
    QStringList out;
    for (const SkillStatus &s : skills)
        out.append(s.name);
    return out;
}

TEST(SkillsSettingsModel, LoadsSortedAndKeepsTheListOnFailure)
{
    SkillsSettingsModelFixture f;
    SkillStatus second = skill("b"_L1, "b2"_L1);
    f.script.skills = { skill("b"_L1), skill("B"_L1), skill("a"_L1), second,
        skill(QString::fromUtf8("\xf0\x9f\x98\x80")), skill(QString::fromUtf8("\xef\xbf\xbd")) };
    runVoidTask(f.model->refresh());
    EXPECT_EQ(names(f.model->skills()),
        (QStringList { "B"_L1, "a"_L1, "b"_L1, "b"_L1, QString::fromUtf8("\xef\xbf\xbd"),
            QString::fromUtf8("\xf0\x9f\x98\x80") }));
    EXPECT_EQ(f.model->skills().at(3).skillKey, "b2"_L1); // stable
    EXPECT_FALSE(f.model->isLoading());

    f.script.statusFails = true;
    runVoidTask(f.model->refresh());
    EXPECT_EQ(f.model->error(), "no gateway"_L1);
    EXPECT_EQ(f.model->skills().size(), 6);
    EXPECT_FALSE(f.model->statusMessage());
    f.script.statusFails = false;
    runVoidTask(f.model->refresh());
    EXPECT_FALSE(f.model->error());
}

TEST(SkillsSettingsModel, ASecondLoadWhileOneRunsDoesNothing)
{
    SkillsSettingsModelFixture f;
    f.script.statusGate.held = true;
    auto first = f.model->refresh();
    EXPECT_TRUE(f.model->isLoading());
    runVoidTask(f.model->refresh());
    EXPECT_EQ(f.script.statusCalls, 1);
    f.script.statusGate.release();
    runVoidTask(std::move(first));
    EXPECT_FALSE(f.model->isLoading());
}

TEST(SkillsSettingsModel, UpdatesSendTheirOwnKeysAndSayWhatHappened)
{
    struct Case
    {
        const char *what;
        std::function<QCoro::Task<void>(SkillsSettingsModel &)> call;
        bool fails;
        const char *params;
        const char *status;
    };
    const std::vector<Case> cases {
        { "enable", [](SkillsSettingsModel &m) { return m.setEnabled("k"_L1, true); }, false,
            R"({"skillKey":"k","enabled":true})", "Skill enabled" },
        { "disable", [](SkillsSettingsModel &m) { return m.setEnabled("k"_L1, false); }, false,
            R"({"skillKey":"k","enabled":false})", "Skill disabled" },
        { "api key, untrimmed", [](SkillsSettingsModel &m) { return m.updateEnv("k"_L1, "KEY"_L1, " s3 "_L1, true); },
            false, R"({"skillKey":"k","apiKey":" s3 "})", "Saved API key" },
        { "env entry", [](SkillsSettingsModel &m) { return m.updateEnv("k"_L1, "REGION"_L1, "eu"_L1, false); }, false,
            R"({"skillKey":"k","env":{"REGION":"eu"}})", "Saved REGION" },
        { "refused", [](SkillsSettingsModel &m) { return m.setEnabled("k"_L1, true); }, true,
            R"({"skillKey":"k","enabled":true})", "skills.update: [INVALID_REQUEST] unknown skill" },
    };
    for (const Case &c : cases) {
        SkillsSettingsModelFixture f;
        f.script.updateFails = c.fails;
        runVoidTask(c.call(*f.model));
        ASSERT_EQ(f.script.updates.size(), 1) << c.what;
        EXPECT_EQ(f.script.updates.first(), *protocol::Json::parse(QByteArrayView(c.params))) << c.what;
        EXPECT_EQ(f.model->statusMessage(), QString::fromUtf8(c.status)) << c.what;
        EXPECT_EQ(f.script.statusCalls, 1) << c.what; // the closing reload
        EXPECT_TRUE(f.model->busySkills().isEmpty()) << c.what;
    }
}

TEST(SkillsSettingsModel, BusyWhileTheOperationAndItsReloadRun)
{
    SkillsSettingsModelFixture f;
    f.script.statusGate.held = true;
    auto op = f.model->setEnabled("k"_L1, true);
    EXPECT_TRUE(f.model->isBusy("k"_L1));
    f.script.statusGate.release();
    runVoidTask(std::move(op));
    EXPECT_FALSE(f.model->isBusy("k"_L1));
}

TEST(SkillsSettingsModel, InstallTargetsAndModes)
{
    struct Case
    {
        const char *what;
        ConnectionMode mode;
        InstallTarget target;
        bool switchWorks;
        bool installFails;
        bool installOk;
        int switches;
        int installs;
        const char *status;
    };
    const std::vector<Case> cases {
        { "gateway from remote", ConnectionMode::remote, InstallTarget::gateway, true, false, true, 0, 1,
            "Installed gh" },
        { "this machine while local", ConnectionMode::local, InstallTarget::local, true, false, true, 0, 1,
            "Installed gh" },
        { "this machine from remote", ConnectionMode::remote, InstallTarget::local, true, false, true, 1, 1,
            "Installed gh" },
        { "switch fails: nothing sent", ConnectionMode::remote, InstallTarget::local, false, false, true, 1, 0,
            "Couldn't switch to Local mode" },
        { "reply not ok shows its message", ConnectionMode::local, InstallTarget::local, true, false, false, 0, 1,
            "brew: failed" },
        { "request fails", ConnectionMode::local, InstallTarget::local, true, true, true, 0, 1, "timed out" },
    };
    for (const Case &c : cases) {
        SkillsSettingsModelFixture f;
        f.mode = c.mode;
        f.switchWorks = c.switchWorks;
        f.script.installFails = c.installFails;
        f.script.installResult.ok = c.installOk;
        if (!c.installOk)
            f.script.installResult.message = "brew: failed"_L1;
        SkillStatus gh = skill("github"_L1, "gh-key"_L1);
        std::optional<QString> statusDuringSwitch;
        QObject guard;
        QObject::connect(f.model.get(), &SkillsSettingsModel::changed, &guard, [&] {
            if (f.model->statusMessage() && !statusDuringSwitch)
                statusDuringSwitch = f.model->statusMessage();
        });
        runVoidTask(f.model->install(gh, SkillInstallOption { "brew-gh"_L1, "brew"_L1, "L"_L1, {} }, c.target));
        EXPECT_EQ(f.switches, c.switches) << c.what;
        EXPECT_EQ(f.script.installs.size(), c.installs) << c.what;
        if (c.installs) {
            EXPECT_EQ(f.script.installs.first(), "github brew-gh 300000"_L1) << c.what;
        }
        EXPECT_EQ(f.model->statusMessage(), QString::fromUtf8(c.status)) << c.what;
        if (c.switches) {
            EXPECT_EQ(statusDuringSwitch, "Switched to Local mode to install on this computer"_L1) << c.what;
        } else
            EXPECT_EQ(statusDuringSwitch, QString::fromUtf8(c.status)) << c.what;
        EXPECT_FALSE(f.model->isBusy("gh-key"_L1)) << c.what;
        EXPECT_EQ(f.script.statusCalls, 1) << c.what;
    }
    EXPECT_EQ(installTargetFromRaw("gateway"_L1), InstallTarget::gateway);
    EXPECT_EQ(rawValue(InstallTarget::local), "local"_L1);
    EXPECT_FALSE(installTargetFromRaw("Local"_L1));
}

// ---- the row model ----

SkillStatus rowSkill(QList<QString> missingBins, QList<SkillInstallOption> options)
{
    SkillStatus s = skill("x"_L1);
    s.missing.bins = std::move(missingBins);
    s.install = std::move(options);
    return s;
}

SkillInstallOption option(const QString &id, QList<QString> bins)
{
    return { id, "brew"_L1, id, std::move(bins) };
}

TEST(SkillRowModel, InstallOptionsWorthOffering)
{
    struct Case
    {
        const char *what;
        SkillStatus skill;
        QStringList offered;
        QStringList lines;
    };
    const std::vector<Case> cases {
        { "A and C offered",
            rowSkill(
                { "X"_L1, "Y"_L1 }, { option("A"_L1, { "Y"_L1 }), option("B"_L1, { "Z"_L1 }), option("C"_L1, {}) }),
            { "A"_L1, "C"_L1 }, {} },
        { "nothing fits", rowSkill({ "X"_L1 }, { option("B"_L1, { "Z"_L1 }) }), {}, { "Missing binaries: X"_L1 } },
        { "nothing missing", rowSkill({}, { option("A"_L1, { "Y"_L1 }) }), {}, {} },
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const SkillInstallOption &o : SkillRowModel::installOptions(c.skill))
            ids.append(o.id);
        EXPECT_EQ(ids, c.offered) << c.what;
        EXPECT_EQ(SkillRowModel::statusLines(c.skill), c.lines) << c.what;
    }
}

TEST(SkillRowModel, TextsAndSwitch)
{
    EXPECT_EQ(SkillRowModel::sourceLabel("vantrel-workspace"_L1), "Workspace"_L1);
    EXPECT_EQ(SkillRowModel::sourceLabel("vantrel-workspace "_L1), "vantrel-workspace "_L1);
    EXPECT_EQ(SkillRowModel::sourceLabel("elsewhere"_L1), "elsewhere"_L1);

    struct Url
    {
        std::optional<QString> homepage;
        std::optional<QString> url;
    };
    const std::vector<Url> urls {
        { std::nullopt, std::nullopt },
        { "  https://wttr.in \n"_L1, "https://wttr.in"_L1 },
        { "   "_L1, std::nullopt },
        { "wttr.in"_L1, std::nullopt },
        { "javascript:alert(1)"_L1, std::nullopt },
        { "file:///etc/passwd"_L1, std::nullopt },
        { "http://"_L1, std::nullopt },
        { "http://example.com/a b"_L1, std::nullopt },
        { "HTTP://Example.com/x"_L1, "http://example.com/x"_L1 },
    };
    for (const Url &u : urls) {
        SkillStatus s = skill("x"_L1);
        s.homepage = u.homepage;
        const auto url = SkillRowModel::homepageUrl(s);
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, u.url)
            << u.homepage.value_or("<none>"_L1).toStdString();
    }

    SkillStatus s = skill("x"_L1);
    EXPECT_EQ(SkillRowModel::emoji(s), QString(QChar(0x2728)));
    s.emoji = QString();
    EXPECT_EQ(SkillRowModel::emoji(s), QString());

    s.primaryEnv = "P"_L1;
    s.missing.env = { "P"_L1, "Q"_L1 };
    EXPECT_EQ(SkillRowModel::envButtonTitle(s, "P"_L1), "Set API Key"_L1);
    EXPECT_EQ(SkillRowModel::envButtonTitle(s, "Q"_L1), "Set Q"_L1);
    EXPECT_TRUE(SkillRowModel::isPrimaryEnv(s, "P"_L1));
    EXPECT_EQ(SkillRowModel::statusLines(s), QStringList { "Missing env: P, Q"_L1 });
    EXPECT_TRUE(SkillRowModel::toggleDisabled(s, false));
    s.disabled = true;
    EXPECT_EQ(SkillRowModel::statusLines(s), QStringList { "Disabled in config"_L1 });

    SkillStatus plain = rowSkill({}, { option("A"_L1, { "Y"_L1 }) });
    EXPECT_FALSE(SkillRowModel::toggleDisabled(plain, false));
    EXPECT_TRUE(SkillRowModel::toggleDisabled(plain, true));
    plain.missing.config = { "a.b"_L1 };
    EXPECT_TRUE(SkillRowModel::toggleDisabled(plain, false));
    EXPECT_EQ(SkillRowModel::statusLines(plain), QStringList { "Requires config: a.b"_L1 });
}

TEST(SkillRowModel, ConfigValues)
{
    struct Case
    {
        std::optional<AnyCodable> value;
        const char *text;
    };
    const std::vector<Case> cases {
        { AnyCodable(true), "true" },
        { AnyCodable(false), "false" },
        { AnyCodable(qint64(3)), "3" },
        { AnyCodable(2.5), "2.5" },
        { AnyCodable(2.0), "2.0" },
        { AnyCodable("on"_L1), "on" },
        { std::nullopt, "" },
        { AnyCodable(), "" },
        { AnyCodable(AnyCodable::Array { AnyCodable(1.0) }), "" },
        { AnyCodable(AnyCodable::Object {}), "" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SkillRowModel::formatConfigValue(c.value), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(SkillRowModel, InstallButtonsPerMode)
{
    struct Case
    {
        ConnectionMode mode;
        QStringList titles;
        QList<InstallTarget> targets;
        QStringList help;
        bool firstProminent;
    };
    const QString hint = "Switches to Local mode to install on this computer."_L1;
    const std::vector<Case> cases {
        { ConnectionMode::remote, { "Install on Gateway"_L1, "Install on This Computer"_L1 },
            { InstallTarget::gateway, InstallTarget::local }, { QString(), hint }, true },
        { ConnectionMode::local, { "Install on This Computer"_L1 }, { InstallTarget::local }, { QString() }, true },
        { ConnectionMode::cloud, { "Install on This Computer"_L1 }, { InstallTarget::local }, { hint }, true },
        { ConnectionMode::unconfigured, { "Install on This Computer"_L1 }, { InstallTarget::local }, { hint }, true },
    };
    for (const Case &c : cases) {
        const auto buttons = SkillRowModel::installButtons(c.mode);
        QStringList titles, help;
        QList<InstallTarget> targets;
        for (const auto &b : buttons) {
            titles.append(b.title);
            help.append(b.help);
            targets.append(b.target);
        }
        EXPECT_EQ(titles, c.titles) << rawValue(c.mode).toStdString();
        EXPECT_EQ(targets, c.targets) << rawValue(c.mode).toStdString();
        EXPECT_EQ(help, c.help) << rawValue(c.mode).toStdString();
        EXPECT_EQ(buttons.first().prominent, c.firstProminent);
        if (buttons.size() > 1) {
            EXPECT_FALSE(buttons.at(1).prominent);
        }
    }
}

TEST(SkillRowModel, FiltersAndEditorState)
{
    SkillStatus ready = skill("ready"_L1);
    SkillStatus setup = skill("setup"_L1);
    setup.eligible = false;
    SkillStatus off = skill("off"_L1);
    off.disabled = true; // eligible too: counts as disabled only
    SkillStatus offAndUnready = skill("offu"_L1);
    offAndUnready.disabled = true;
    offAndUnready.eligible = false;
    const QList<SkillStatus> all { ready, setup, off, offAndUnready };
    EXPECT_EQ(names(filteredSkills(all, SkillsFilter::all)), names(all));
    EXPECT_EQ(names(filteredSkills(all, SkillsFilter::ready)), QStringList { "ready"_L1 });
    EXPECT_EQ(names(filteredSkills(all, SkillsFilter::needsSetup)), QStringList { "setup"_L1 });
    EXPECT_EQ(names(filteredSkills(all, SkillsFilter::disabled)), (QStringList { "off"_L1, "offu"_L1 }));
    QStringList labels;
    for (SkillsFilter filter : allSkillsFilters)
        labels.append(filterLabel(filter) + '='_L1 + rawValue(filter));
    EXPECT_EQ(
        labels, (QStringList { "All=all"_L1, "Ready=ready"_L1, "Needs Setup=needsSetup"_L1, "Disabled=disabled"_L1 }));

    const EnvEditorState primary { "k"_L1, "Skill"_L1, "KEY"_L1, true };
    EXPECT_EQ(primary.id(), "k::KEY"_L1);
    EXPECT_EQ(primary.title(), "Set API Key"_L1);
    EXPECT_EQ((EnvEditorState { "k"_L1, "Skill"_L1, "R"_L1, false }).title(), "Set Environment Variable"_L1);
    EXPECT_FALSE(EnvEditorState::canSave(" \n\t"_L1));
    EXPECT_TRUE(EnvEditorState::canSave(" v "_L1));
}

} // namespace

} // namespace SkillsSettingsModelTests

#include "SkillsSettingsModelTests.moc"
