// The app's command-line tool prompt, offscreen: its box, and "Open Settings" reaching the
// General settings page's opener through the real prompter.
#include "Vantrel/GeneralPane/Widgets/CLIInstallPromptBox.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../Gateway/GatewayTestSupport.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

QMessageBox *shownPrompt()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == CLIInstallPromptBox::title())
            return box;
    }
    return nullptr;
}

QAbstractButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

TEST(CLIInstallPromptBox, OpenSettingsLandsOnTheGeneralPage)
{
    test::IsolatedEnvironment isolated;
    int generalOpened = 0;
    CLIInstallPromptBox box([&generalOpened] { ++generalOpened; }, std::chrono::milliseconds(1));
    QVariantMap defaults;
    CLIInstallPrompter::Dependencies deps;
    deps.context = [&] {
        return test::makeContext(isolated.path(QStringLiteral("home")), QStringLiteral("/nonexistent"), defaults);
    };
    deps.onboardingSeen = [] { return true; };
    deps.connectionMode = [] { return ConnectionMode::local; };
    deps.appVersion = [] { return std::optional<QString>(QStringLiteral("2.0.0")); };
    deps.storeDefault = [&defaults](const QString &key, const QVariant &value) { defaults.insert(key, value); };
    deps.presenter = &box;
    CLIInstallPrompter prompter(deps);

    prompter.checkAndPromptIfNeeded(QStringLiteral("launch"));
    ASSERT_TRUE(test::waitUntil([] { return shownPrompt() != nullptr; }));
    QMessageBox *shown = shownPrompt();
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    // The informative label holds the text escaped into HTML (spaces kept as non-breaking).
    const QString details
        = QTextDocumentFragment::fromHtml(shown->informativeText()).toPlainText().replace(QChar::Nbsp, u' ');
    EXPECT_TRUE(details.contains(QStringLiteral("Local mode needs the CLI")));
    ASSERT_TRUE(button(shown, QStringLiteral("Install CLI")));
    ASSERT_TRUE(button(shown, QStringLiteral("Not now")));
    ASSERT_TRUE(button(shown, QStringLiteral("Open Settings")));
    EXPECT_EQ(shown->defaultButton(), button(shown, QStringLiteral("Install CLI")));
    EXPECT_TRUE(prompter.isPrompting());

    ASSERT_TRUE(test::waitUntil([&] { return button(shown, QStringLiteral("Open Settings"))->isEnabled(); }));
    button(shown, QStringLiteral("Open Settings"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !prompter.isPrompting(); }));
    EXPECT_EQ(generalOpened, 1);
}

// "Install CLI" is the default of a box that comes by itself: keys typed elsewhere as it
// appears, and clicks before it has been in front for its guard, install nothing and are not
// kept; after the guard, Return installs.
TEST(CLIInstallPromptBox, TakesNoKeyUntilItHasBeenInFront)
{
    CLIInstallPromptBox box([] {}, std::chrono::milliseconds(500));
    std::optional<CLIInstallPromptPresenter::Choice> choice;
    auto ask = [&]() -> QCoro::Task<void> { choice = co_await box.ask(); };
    auto asking = ask();
    ASSERT_TRUE(test::waitUntil([] { return shownPrompt() != nullptr; }));
    QPointer<QMessageBox> shown = shownPrompt();
    const QString install = QStringLiteral("Install CLI");
    EXPECT_EQ(shown->defaultButton(), button(shown, install));
    for (const QString &text : { install, QStringLiteral("Not now"), QStringLiteral("Open Settings") })
        EXPECT_FALSE(button(shown, text)->isEnabled()) << text.toStdString();
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape }) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : shown.data();
        QTest::keyClick(target, key);
    }
    QTest::mouseClick(button(shown, install), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(choice.has_value());
    ASSERT_TRUE(shown);

    ASSERT_TRUE(test::waitUntil([&] { return button(shown, install)->isEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(choice.has_value()) << "a key typed before the guard was kept for later";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown.data(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return choice.has_value(); }));
    EXPECT_EQ(*choice, CLIInstallPromptPresenter::Choice::install);
}

TEST(CLIInstallPromptBox, ClosingTheBoxIsNotNow)
{
    int generalOpened = 0;
    CLIInstallPromptBox box([&generalOpened] { ++generalOpened; });
    auto answer = box.ask();
    ASSERT_TRUE(test::waitUntil([] { return shownPrompt() != nullptr; }));
    shownPrompt()->reject(); // Escape
    const auto choice = test::runTask(std::move(answer));
    ASSERT_TRUE(choice);
    EXPECT_EQ(*choice, CLIInstallPromptPresenter::Choice::notNow);
    EXPECT_EQ(generalOpened, 0);
}

// Offered at launch, the prompt stands over the onboarding window on screen (the window manager
// keeps a transient window above its parent), also while another window of the app has the focus;
// its finish notice too.
TEST(CLIInstallPromptBox, ThePromptStandsOverTheOnboardingWindow)
{
    QWidget onboardingWindow;
    onboardingWindow.resize(300, 200);
    onboardingWindow.winId();
    OnboardingController onboarding(
        OnboardingController::Dependencies { [&]() -> QWindow * { return onboardingWindow.windowHandle(); }, {} });
    SharedInstance<OnboardingController>::Scoped installedOnboarding(onboarding);
    onboarding.show();
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &other; }));

    CLIInstallPromptBox box([] {});
    auto answer = box.ask();
    ASSERT_TRUE(test::waitUntil([] { return shownPrompt() != nullptr; }));
    ASSERT_TRUE(shownPrompt()->windowHandle());
    EXPECT_EQ(shownPrompt()->windowHandle()->transientParent(), onboardingWindow.windowHandle());
    shownPrompt()->reject();
    ASSERT_TRUE(test::runTask(std::move(answer)));

    box.showFinished(QStringLiteral("Installed"));
    QMessageBox *finished = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *candidate = qobject_cast<QMessageBox *>(widget);
            if (candidate && candidate->isVisible() && candidate->text() == QStringLiteral("CLI install finished"))
                finished = candidate;
        }
        return finished != nullptr;
    }));
    EXPECT_EQ(finished->windowHandle()->transientParent(), onboardingWindow.windowHandle());
    finished->close();
    onboarding.setWindow(nullptr);
}
