// When the tool install prompt is due, and what each answer does.

#include "Vantrel/Gateway/CLIInstallPrompter.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

class FakePresenter : public CLIInstallPromptPresenter
{
public:
    Choice choice = Choice::notNow;
    int asked = 0;
    int settingsOpened = 0;
    QStringList finished;
    // Set: the question stays up until the test answers it.
    std::shared_ptr<AsyncPromise<Choice>> pending;
    QCoro::Task<Choice> ask() override
    {
        ++asked;
        if (pending) {
            const Choice answer = co_await pending->wait();
            co_return answer;
        }
        const Choice given = choice;
        co_return given;
    }
    void showFinished(const QString &status) override { finished << status; }
    void openSettings() override { ++settingsOpened; }
};

struct PromptHarness
{
    test::IsolatedEnvironment isolated;
    FakePresenter presenter;
    QVariantMap defaults;
    QString path = QStringLiteral("/nonexistent");
    bool onboarded = true;
    ConnectionMode mode = ConnectionMode::local;
    std::optional<QString> version = QStringLiteral("2.0.0");
    std::unique_ptr<CLIInstallPrompter> prompter;

    CLIInstallPrompter &make()
    {
        CLIInstallPrompter::Dependencies deps;
        deps.context = [this] { return test::makeContext(isolated.path(QStringLiteral("home")), path, defaults); };
        deps.onboardingSeen = [this] { return onboarded; };
        deps.connectionMode = [this] { return mode; };
        deps.appVersion = [this] { return version; };
        deps.storeDefault = [this](const QString &key, const QVariant &value) { defaults.insert(key, value); };
        deps.presenter = &presenter;
        prompter = std::make_unique<CLIInstallPrompter>(deps);
        return *prompter;
    }
};

} // namespace

TEST(CLIInstallPrompter, AskedOncePerVersion)
{
    PromptHarness h;
    auto &p = h.make();
    p.checkAndPromptIfNeeded(QStringLiteral("launch"));
    EXPECT_EQ(h.presenter.asked, 1);
    EXPECT_EQ(h.defaults.value(QString::fromUtf8(CLIInstallPrompter::promptedVersionKey)), QStringLiteral("2.0.0"));
    p.checkAndPromptIfNeeded(QStringLiteral("connection-mode")); // "Not now" counts as asked
    EXPECT_EQ(h.presenter.asked, 1);
    h.version = QStringLiteral("2.1.0");
    h.presenter.choice = CLIInstallPromptPresenter::Choice::openSettings;
    p.checkAndPromptIfNeeded(QStringLiteral("launch"));
    EXPECT_EQ(h.presenter.asked, 2);
    EXPECT_EQ(h.presenter.settingsOpened, 1);
    EXPECT_FALSE(p.isPrompting());
}

TEST(CLIInstallPrompter, OneQuestionAtATimeAndTheAnswerIsAwaited)
{
    PromptHarness h;
    h.presenter.pending = AsyncPromise<CLIInstallPromptPresenter::Choice>::create();
    auto &p = h.make();
    p.checkAndPromptIfNeeded(QStringLiteral("launch"));
    EXPECT_TRUE(p.isPrompting());
    EXPECT_FALSE(p.shouldPrompt());
    h.version = QStringLiteral("3.0.0"); // due again, but a question is up
    p.checkAndPromptIfNeeded(QStringLiteral("connection-mode"));
    EXPECT_EQ(h.presenter.asked, 1);
    h.presenter.pending->resolve(CLIInstallPromptPresenter::Choice::openSettings);
    ASSERT_TRUE(test::waitUntil([&] { return !p.isPrompting(); }));
    EXPECT_EQ(h.presenter.settingsOpened, 1);
}

TEST(CLIInstallPrompter, NotDueCases)
{
    for (int c = 0; c < 4; ++c) {
        PromptHarness h;
        if (c == 0)
            h.onboarded = false;
        if (c == 1)
            h.mode = ConnectionMode::remote;
        if (c == 2)
            h.version.reset();
        if (c == 3) {
            test::writeScript(
                h.isolated.path(QStringLiteral("bin")), QStringLiteral("vantrel"), QStringLiteral("exit 0"));
            h.path = h.isolated.path(QStringLiteral("bin"));
        }
        auto &p = h.make();
        EXPECT_FALSE(p.shouldPrompt()) << c;
        p.checkAndPromptIfNeeded(QStringLiteral("launch"));
        EXPECT_EQ(h.presenter.asked, 0) << c;
    }
}

TEST(CLIInstallPrompter, InstallShowsTheFinalStatus)
{
    PromptHarness h;
    h.defaults.insert(QString::fromUtf8(CLIInstaller::installerURLKey), QStringLiteral("http://insecure.invalid/x.sh"));
    h.presenter.choice = CLIInstallPromptPresenter::Choice::install;
    auto &p = h.make();
    p.checkAndPromptIfNeeded(QStringLiteral("launch"));
    ASSERT_TRUE(test::waitUntil([&] { return !h.presenter.finished.isEmpty(); }));
    EXPECT_EQ(
        h.presenter.finished.first(), QStringLiteral("Install failed: the installer address must be an https URL"));
}
