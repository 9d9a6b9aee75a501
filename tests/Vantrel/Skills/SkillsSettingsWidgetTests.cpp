// The Skills tab and its rows, offscreen, over a model fed by a scripted gateway (the rows'
// actions are checked by what reaches the gateway).

#include "Vantrel/Skills/Widgets/EnvEditorDialog.h"
#include "Vantrel/Skills/Widgets/SkillRow.h"
#include "Vantrel/Skills/Widgets/SkillsSettings.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include "TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace SkillsSettingsWidgetTests {

using namespace vantrel;
using namespace Qt::Literals::StringLiterals;
using protocol::AnyCodable;

namespace {

SkillStatus skill(const QString &name)
{
    SkillStatus s;
    s.name = name;
    s.skillKey = name + "-key"_L1;
    s.description = "<b>"_L1 + name + "</b>"_L1;
    s.source = "vantrel-bundled"_L1;
    s.eligible = true;
    return s;
}

struct SkillsSettingsWidgetFixture
{
    QList<SkillStatus> skills;
    bool statusFails = false;
    QList<AnyCodable> updates;
    QStringList installs;
    QList<QUrl> opened;
    AppState state { true };
    std::unique_ptr<SkillsSettingsModel> model;
    std::unique_ptr<SkillsSettings> pane;

    SkillsSettingsWidgetFixture()
    {
        SkillStatus ready = skill("alpha"_L1);
        ready.homepage = "https://alpha.example"_L1;
        SkillStatus setup = skill("beta"_L1);
        setup.eligible = false;
        setup.missing.bins = { "bb"_L1 };
        setup.install = { SkillInstallOption { "brew-bb"_L1, "brew"_L1, "Install bb"_L1, { "bb"_L1 } } };
        SkillStatus keyed = skill("gamma"_L1);
        keyed.eligible = false;
        keyed.primaryEnv = "GAMMA_KEY"_L1;
        keyed.missing.env = { "GAMMA_KEY"_L1, "GAMMA_REGION"_L1 };
        SkillStatus off = skill("delta"_L1);
        off.disabled = true;
        skills = { off, keyed, setup, ready };

        SkillsSettingsModel::Environment env;
        env.gateway.status = [this]() -> QCoro::Task<SkillsStatusReport> {
            if (statusFails)
                throw GatewayTransportError("GatewayEndpoint"_L1, 1, "gateway went away"_L1);
            co_return SkillsStatusReport { "/w"_L1, "/m"_L1, skills };
        };
        env.gateway.update = [this](SkillsGateway::Object params) -> QCoro::Task<SkillUpdateResult> {
            updates.append(AnyCodable(params));
            co_return SkillUpdateResult { true, "k"_L1, std::nullopt };
        };
        env.gateway.install = [this](QString name, QString id, int) -> QCoro::Task<SkillInstallResult> {
            installs.append(name + ' '_L1 + id);
            // Answers on the next turn of the event loop, as a gateway would, so the busy mark shows.
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
            co_return SkillInstallResult { true, "Installed bb"_L1, std::nullopt, std::nullopt, std::nullopt };
        };
        env.connectionMode = [this] { return state.connectionMode(); };
        env.switchToLocal = []() -> QCoro::Task<bool> { co_return true; };
        model = std::make_unique<SkillsSettingsModel>(std::move(env));
        pane = std::make_unique<SkillsSettings>(SkillsSettings::Dependencies {
            model.get(), &state, [this](const QUrl &url) { opened.append(url); }, true });
        pane->resize(700, 600);
    }

    void show()
    {
        pane->show();
        EXPECT_TRUE(test::waitUntil([this] { return !model->isLoading() && !model->skills().isEmpty(); }));
    }
    SkillRow *row(const QString &name) const
    {
        for (SkillRow *r : pane->visibleRows()) {
            if (r->skill().name == name)
                return r;
        }
        return nullptr;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (SkillRow *r : pane->visibleRows())
            names.append(r->skill().name);
        return names;
    }
};

TEST(SkillsSettingsView, EmptyTextsFiltersAndRowReuse)
{
    SkillsSettingsWidgetFixture f;
    EXPECT_EQ(f.pane->emptyLabel()->text(), "No skills reported yet."_L1);
    f.pane->setFilter(SkillsFilter::disabled);
    EXPECT_FALSE(f.pane->noMatchLabel()->isVisibleTo(f.pane.get()));
    f.pane->setFilter(SkillsFilter::all);
    f.show();
    EXPECT_EQ(f.rowNames(), (QStringList { "alpha"_L1, "beta"_L1, "delta"_L1, "gamma"_L1 }));
    SkillRow *first = f.pane->visibleRows().first();

    f.pane->filterBox()->setCurrentIndex(1);
    Q_EMIT f.pane->filterBox()->activated(1);
    EXPECT_EQ(f.pane->filter(), SkillsFilter::ready);
    EXPECT_EQ(f.rowNames(), QStringList { "alpha"_L1 });
    f.pane->setFilter(SkillsFilter::needsSetup);
    EXPECT_EQ(f.rowNames(), (QStringList { "beta"_L1, "gamma"_L1 }));
    f.pane->setFilter(SkillsFilter::disabled);
    EXPECT_EQ(f.rowNames(), QStringList { "delta"_L1 });
    EXPECT_FALSE(f.pane->noMatchLabel()->isVisibleTo(f.pane.get()));
    f.skills = { skill("alpha"_L1) };
    test::runVoidTask(f.model->refresh());
    EXPECT_TRUE(f.rowNames().isEmpty());
    EXPECT_TRUE(f.pane->noMatchLabel()->isVisibleTo(f.pane.get()));
    f.pane->setFilter(SkillsFilter::all);
    // The same row widget shows the first skill after the reload.
    EXPECT_EQ(f.pane->visibleRows().first(), first);
}

TEST(SkillsSettingsView, BannerErrorWinsAndTheListStays)
{
    SkillsSettingsWidgetFixture f;
    f.show();
    EXPECT_FALSE(f.pane->banner()->isVisibleTo(f.pane.get()));
    f.row("delta"_L1)->enableSwitch()->click();
    ASSERT_TRUE(test::waitUntil([&] { return f.model->busySkills().isEmpty() && f.model->statusMessage(); }));
    EXPECT_EQ(f.pane->banner()->text(), "Skill enabled"_L1);
    EXPECT_EQ(f.updates.first(),
        AnyCodable(AnyCodable::Object {
            { QStringLiteral("skillKey"), QStringLiteral("delta-key") }, { QStringLiteral("enabled"), true } }));
    f.statusFails = true;
    test::runVoidTask(f.model->refresh());
    EXPECT_EQ(f.pane->banner()->text(), "gateway went away"_L1);
    EXPECT_EQ(f.pane->banner()->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.rowNames().size(), 4);
}

TEST(SkillsSettingsView, RowsOfferWhatFits)
{
    SkillsSettingsWidgetFixture f;
    f.state.setConnectionMode(ConnectionMode::remote);
    f.show();
    SkillRow *beta = f.row("beta"_L1);
    ASSERT_TRUE(beta);
    ASSERT_EQ(beta->installButtons().size(), 2);
    EXPECT_EQ(beta->installButtons().at(0)->text(), "Install on Gateway"_L1);
    EXPECT_EQ(beta->installButtons().at(1)->toolTip(), "Switches to Local mode to install on this computer."_L1);
    EXPECT_FALSE(beta->enableSwitch());
    beta->installButtons().at(0)->click();
    EXPECT_TRUE(f.model->isBusy("beta-key"_L1));
    EXPECT_TRUE(test::waitUntil([&] { return f.model->busySkills().isEmpty(); }));
    EXPECT_EQ(f.installs, QStringList { "beta brew-bb"_L1 });
    EXPECT_EQ(f.pane->banner()->text(), "Installed bb"_L1);

    f.state.setConnectionMode(ConnectionMode::local);
    EXPECT_EQ(f.row("beta"_L1)->installButtons().size(), 1);

    SkillRow *gamma = f.row("gamma"_L1);
    ASSERT_TRUE(gamma && gamma->enableSwitch());
    EXPECT_FALSE(gamma->enableSwitch()->isEnabled());
    EXPECT_EQ(gamma->statusTexts(), QStringList { "Missing env: GAMMA_KEY, GAMMA_REGION"_L1 });
    ASSERT_EQ(gamma->envButtons().size(), 2);
    EXPECT_EQ(gamma->envButtons().at(0)->text(), "Set API Key"_L1);
    EXPECT_EQ(gamma->envButtons().at(1)->text(), "Set GAMMA_REGION"_L1);

    SkillRow *alpha = f.row("alpha"_L1);
    ASSERT_TRUE(alpha->websiteLink());
    alpha->websiteLink()->click();
    EXPECT_EQ(f.opened, QList<QUrl> { QUrl("https://alpha.example"_L1) });
    EXPECT_FALSE(f.row("delta"_L1)->websiteLink());
    // Descriptions from the gateway are plain text.
    const QList<QLabel *> labels = alpha->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == "<b>alpha</b>"_L1) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

// A skill with several ways to install shows one set of buttons (one per target), bound to the
// first option that fits.
TEST(SkillsSettingsView, OneInstallButtonPerSkill)
{
    SkillsSettingsWidgetFixture f;
    f.skills[2].install = { SkillInstallOption { "brew-bb"_L1, "brew"_L1, "Install bb (brew)"_L1, { "bb"_L1 } },
        SkillInstallOption { "apt-bb"_L1, "apt"_L1, "Install bb (apt)"_L1, { "bb"_L1 } },
        SkillInstallOption { "go-bb"_L1, "go"_L1, "Install bb (go)"_L1, {} } };
    f.state.setConnectionMode(ConnectionMode::local);
    f.show();
    ASSERT_TRUE(f.row("beta"_L1));
    ASSERT_EQ(f.row("beta"_L1)->installButtons().size(), 1);
    f.row("beta"_L1)->installButtons().first()->click();
    EXPECT_TRUE(test::waitUntil([&] { return f.model->busySkills().isEmpty() && !f.installs.isEmpty(); }));
    EXPECT_EQ(f.installs, QStringList { "beta brew-bb"_L1 });
    f.state.setConnectionMode(ConnectionMode::remote);
    EXPECT_EQ(f.row("beta"_L1)->installButtons().size(), 2);
}

// Installing from the middle of a long list leaves the list where the user had scrolled it.
TEST(SkillsSettingsView, TheListKeepsItsPlaceAfterAnInstall)
{
    SkillsSettingsWidgetFixture f;
    f.skills.clear();
    for (int i = 0; i < 30; ++i) {
        SkillStatus s = skill(QStringLiteral("tool%1").arg(i, 2, 10, QLatin1Char('0')));
        s.eligible = false;
        s.missing.bins = { "bb"_L1 };
        s.install = { SkillInstallOption { "brew-bb"_L1, "brew"_L1, "Install bb"_L1, { "bb"_L1 } } };
        f.skills.append(s);
    }
    f.state.setConnectionMode(ConnectionMode::local);
    f.pane->resize(700, 400);
    f.show();
    f.pane->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == f.pane.get(); }));
    QScrollArea *scroll = f.pane->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(test::waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    // A row in view, far from the list's first and last rows.
    SkillRow *target = nullptr;
    for (SkillRow *row : f.pane->visibleRows()) {
        const QPoint at = row->mapTo(scroll->viewport(), QPoint(0, 0));
        if (at.y() > 40 && at.y() + row->height() < scroll->viewport()->height()) {
            target = row;
            break;
        }
    }
    ASSERT_TRUE(target);
    const QString name = target->skill().name;
    QPushButton *install = target->installButtons().first();
    QTest::mouseClick(install, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return f.model->busySkills().isEmpty() && !f.installs.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.installs, QStringList { name + " brew-bb"_L1 });
    EXPECT_EQ(bar->value(), place);
}

TEST(SkillsSettingsView, EnvironmentEditorSendsTheValueAsTyped)
{
    SkillsSettingsWidgetFixture f;
    f.show();
    f.row("gamma"_L1)->envButtons().at(0)->click();
    EnvEditorDialog *dialog = f.pane->envEditor();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->editor().id(), "gamma-key::GAMMA_KEY"_L1);
    EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->field()->placeholderText(), "GAMMA_KEY"_L1);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->field()->setText("   "_L1);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->field()->setText("  s3cret "_L1);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    dialog->saveButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return f.model->busySkills().isEmpty() && !f.updates.isEmpty(); }));
    EXPECT_EQ(f.updates.first(),
        AnyCodable(AnyCodable::Object { { QStringLiteral("skillKey"), QStringLiteral("gamma-key") },
            { QStringLiteral("apiKey"), QStringLiteral("  s3cret ") } }));
    EXPECT_EQ(f.pane->banner()->text(), "Saved API key"_L1);

    // Cancel sends nothing; another key replaces an open editor.
    f.row("gamma"_L1)->envButtons().at(1)->click();
    QPointer<EnvEditorDialog> second = f.pane->envEditor();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->windowTitle(), "Set Environment Variable"_L1);
    second->field()->setText("eu"_L1);
    f.pane->openEnvEditor(EnvEditorState { "gamma-key"_L1, "gamma"_L1, "GAMMA_KEY"_L1, true });
    EXPECT_TRUE(f.pane->envEditor()->field()->text().isEmpty());
    f.pane->envEditor()->cancelButton()->click();
    EXPECT_TRUE(test::waitUntil([&] { return !second; }));
    EXPECT_EQ(f.updates.size(), 1);
}

} // namespace

} // namespace SkillsSettingsWidgetTests
