// The app's dark windows read as they are drawn: each text of the General pane (hosted as the
// main window hosts it), the onboarding permissions page and the sign-in window, painted
// offscreen under a light and under a dark desktop palette, reaches 4.5:1 against the colour
// behind it, and check boxes stand out from it. The pixels are read back, so a control that
// falls back to the desktop's palette (black text on the near-black window) fails. Standard
// dialogs are checked the same way under each appearance choice.

#include "TextContrast.h"

#include "Vantrel/Account/AuthCallbackServer.h"
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInAttempts.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/AccountSettings/Widgets/OnboardingSignInWindow.h"
#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingPermissions.h"
#include "Vantrel/Onboarding/Widgets/OnboardingPermissionsPage.h"
#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceWakeSettings.h"
#include "VantrelKit/Platform/InMemoryKeychainBackend.h"

#include "GeneralPanePreview.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vantrel;

namespace {

// A desktop's dark palette, as a dark GTK or Plasma theme hands it to Qt.
QPalette darkDesktop()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea);
    for (auto role : { QPalette::Window, QPalette::Button, QPalette::AlternateBase })
        p.setColor(role, window);
    p.setColor(QPalette::Base, base);
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText })
        p.setColor(role, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xe0));
    return p;
}

// The app's style as main() installs it, over Fusion (what Qt uses without a desktop theme),
// and the desktop palette of the case; both are put back afterwards.
class DesktopRig
{
public:
    explicit DesktopRig(bool dark)
        : m_palette(QApplication::palette())
        , m_propagation(QApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles))
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        AppControlsStyle::install();
        QApplication::setPalette(dark ? darkDesktop() : QApplication::style()->standardPalette());
    }
    ~DesktopRig()
    {
        AppearanceMode::apply(AppearanceMode::systemValue);
        QApplication::setPalette(m_palette);
        QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, m_propagation);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

private:
    QPalette m_palette;
    bool m_propagation = false;
};

void expectReadable(QWidget *window, int atLeast)
{
    const QList<test::ContrastFinding> findings = test::lowContrastText(window);
    EXPECT_TRUE(findings.isEmpty()) << test::describe(findings).toStdString();
    EXPECT_GE(test::lastCheckedCount(), atLeast) << "the walk saw the window's texts";
}

class DarkWindows : public ::testing::TestWithParam<bool>
{
protected:
    DesktopRig m_desktop { GetParam() };
};

// A dark window as the main window is: the theme's palette, its window colour behind.
std::unique_ptr<QWidget> darkHost()
{
    auto host = std::make_unique<QWidget>();
    host->setPalette(VantrelTheme::palette());
    host->setAutoFillBackground(true);
    new QVBoxLayout(host.get());
    host->layout()->setContentsMargins(0, 0, 0, 0);
    return host;
}

} // namespace

TEST_P(DarkWindows, TheGeneralPaneInTheMainWindow)
{
    test::IsolatedEnvironment isolated;
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    auto defaults = std::make_shared<UserDefaults>();
    AppState state { true };
    AuthStore auth(defaults);
    // Signed in, so the account's Delete button shows too.
    ASSERT_TRUE(test::runVoidTask(auth.signIn(QStringLiteral("eyJhbGciOiJub25lIn0.eyJleHAiOjQxMDI0NDQ4MDB9.sig"),
        QStringLiteral("ada@example.com"), QStringLiteral("uid-1"), std::nullopt)));
    ASSERT_TRUE(auth.isSignedIn());
    auto host = darkHost();
    auto *pane = new GeneralSettings(test::generalPanePreview(state, auth, defaults), host.get());
    host->layout()->addWidget(pane);
    host->resize(680, 900);
    host->show();
    // The whole page at once, so every section is painted.
    if (auto *scroll = pane->findChild<QScrollArea *>())
        host->resize(680, scroll->widget()->sizeHint().height() + 4);
    QCoreApplication::processEvents();
    expectReadable(host.get(), 20);
}

// Controls made (or moved) into a dark window after its palette was set take that palette,
// style-sheeted or not, while a role a control set for itself stays its own.
TEST_P(DarkWindows, ControlsAddedLaterTakeTheWindowsPalette)
{
    auto host = darkHost();
    host->show();
    auto *box = new QWidget(host.get());
    auto *label = new QLabel(QStringLiteral("Later"), box);
    auto *styled = new QPushButton(QStringLiteral("Styled"), box);
    styled->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 8px; }"));
    auto *tinted = new QLabel(QStringLiteral("Tinted"));
    QPalette red;
    red.setColor(QPalette::WindowText, QColor(255, 107, 107));
    tinted->setPalette(red);
    tinted->setParent(box);
    host->layout()->addWidget(box);
    box->show();
    QCoreApplication::processEvents();
    const QPalette theme = VantrelTheme::palette();
    for (QWidget *widget : { box, static_cast<QWidget *>(label), static_cast<QWidget *>(styled) }) {
        EXPECT_EQ(widget->palette().color(QPalette::Window), theme.color(QPalette::Window));
        EXPECT_EQ(widget->palette().color(QPalette::ButtonText), theme.color(QPalette::ButtonText));
    }
    EXPECT_EQ(tinted->palette().color(QPalette::WindowText), QColor(255, 107, 107));
    EXPECT_EQ(tinted->palette().color(QPalette::Window), theme.color(QPalette::Window));
}

// The exec approvals pane as the app builds it: on its own first (the permissions pane takes it
// in), then put into the dark window: its notes read in that window's palette, not in the one
// they were made in.
TEST_P(DarkWindows, TheExecApprovalsPaneBuiltBeforeItIsPutInTheWindow)
{
    test::IsolatedEnvironment isolated;
    auto *pane = new SystemRunSettingsView;
    auto host = darkHost();
    host->layout()->addWidget(pane);
    host->resize(680, 700);
    host->show();
    QCoreApplication::processEvents();
    expectReadable(host.get(), 5);
}

// The voice settings pane in the dark window, trigger words and an extra language listed: the
// list and its words, and the link to add a language, in the window's palette (a style sheet's
// palette(...) read the desktop's: a white list under near-white words, a pure blue link).
TEST_P(DarkWindows, TheVoiceWakePaneInTheMainWindow)
{
    test::IsolatedEnvironment isolated;
    AppStateDependencies stateDeps;
    stateDeps.defaults = std::make_shared<UserDefaults>();
    stateDeps.voiceWakeSupported = true;
    stateDeps.currentLocaleID = [] { return QStringLiteral("en_US"); };
    AppState state(true, stateDeps);
    state.setPlinderTriggerWords({ QStringLiteral("vantrel"), QStringLiteral("hey computer") });
    VoiceWakeSettingsModel::Dependencies deps;
    deps.supported = [] { return true; };
    deps.recognizerLocales = [] { return QStringList { QStringLiteral("en-US"), QStringLiteral("de-DE") }; };
    deps.systemLocale = [] { return QStringLiteral("en-US"); };
    VoiceWakeTester::Dependencies tester;
    // No microphone in a test run: the test card is never started here.
    tester.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
    deps.tester = std::make_unique<VoiceWakeTester>(std::move(tester));
    MicLevelMonitor::Dependencies meter;
    meter.defaultInputDeviceUID = [] { return std::optional<QString>(); };
    deps.meter = std::make_unique<MicLevelMonitor>(std::move(meter));
    auto *pane = new VoiceWakeSettings(state, std::move(deps));
    auto host = darkHost();
    host->layout()->addWidget(pane);
    host->show();
    // The whole pane at once, so every row is painted.
    if (auto *scroll = pane->findChild<QScrollArea *>())
        host->resize(700, scroll->widget()->sizeHint().height() + 4);
    QCoreApplication::processEvents();
    expectReadable(host.get(), 10);
}

TEST_P(DarkWindows, TheOnboardingPermissionsPage)
{
    PermissionMonitor::Options options;
    options.read = [](QList<Capability>) -> QCoro::Task<PermissionStatusMap> {
        co_return PermissionStatusMap { { Capability::notifications, true } };
    };
    options.now = [] { return qint64(1000); };
    options.poll = false;
    PermissionMonitor monitor(options);
    OnboardingPermissions::Dependencies permissionDeps;
    permissionDeps.monitor = &monitor;
    permissionDeps.ensure
        = [](QList<Capability>, bool) -> QCoro::Task<PermissionStatusMap> { co_return PermissionStatusMap {}; };
    OnboardingPermissions permissions(permissionDeps);
    auto host = darkHost();
    host->layout()->addWidget(new OnboardingPermissionsPage(permissions, host.get()));
    host->resize(630, 760);
    host->show();
    QCoreApplication::processEvents();
    expectReadable(host.get(), 10);
}

TEST_P(DarkWindows, TheSignInWindowAlsoWithoutABrowser)
{
    test::IsolatedEnvironment isolated;
    KeychainBackend::setShared(std::make_shared<InMemoryKeychainBackend>());
    auto defaults = std::make_shared<UserDefaults>();
    AuthStore store(defaults);
    SignInAttempts attempts;
    AuthCallbackServer server(attempts);
    SignInFlow flow(SignInFlow::Dependencies {
        &store, &server, &attempts, defaults, [](const QUrl &, std::function<void()>) { return false; }, {}, {} });
    OnboardingSignInWindow window(store, flow, {});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QCoreApplication::processEvents();
    expectReadable(&window, 5);
    flow.startAuthFlow(false);
    QCoreApplication::processEvents();
    expectReadable(&window, 5);
    flow.cancel();
}

// Standard dialogs follow the appearance chosen in General whatever the desktop's palette:
// with "Dark" they are dark, with "Light" light, readable either way, also when opened (as the
// panes open them) from a widget of one of the app's dark windows. "System" hands the
// desktop's palette back.
class StandardDialogs : public ::testing::TestWithParam<std::tuple<bool, QString>>
{
protected:
    DesktopRig m_desktop { std::get<0>(GetParam()) };
};

TEST_P(StandardDialogs, FollowTheAppearanceChoice)
{
    const auto &[darkDesktop, choice] = GetParam();
    const bool wantDark = choice == QLatin1String("dark");
    const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
    AppearanceMode::apply(choice);

    QTemporaryDir folder;
    for (const char *name : { "notes.txt", "export.json" }) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto host = darkHost();
    auto *pane = new QWidget(host.get());
    host->layout()->addWidget(pane);
    host->resize(400, 300);
    host->show();

    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete your account?"),
        QStringLiteral("This permanently deletes your account and its data."), QMessageBox::Cancel, pane);
    box->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    box->setInformativeText(QStringLiteral("This cannot be undone."));
    auto *input = new QInputDialog(pane);
    input->setWindowTitle(QStringLiteral("Rename"));
    input->setLabelText(QStringLiteral("New name"));
    input->setTextValue(QStringLiteral("Morning digest"));
    auto *files = new QFileDialog(pane, QStringLiteral("Export All Conversations"), folder.path());
    files->setOption(QFileDialog::DontUseNativeDialog, true);
    files->setAcceptMode(QFileDialog::AcceptSave);
    files->resize(640, 420);
    const struct
    {
        QDialog *dialog;
        int texts;
    } dialogs[] = { { box, 3 }, { input, 3 }, { files, 4 } };
    for (const auto &[dialog, texts] : dialogs) {
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->open();
        QCoreApplication::processEvents();
        const QImage pixels = dialog->grab().toImage();
        EXPECT_EQ(pixels.pixelColor(2, 2).lightnessF() < 0.4, wantDark) << "its painted background";
        expectReadable(dialog, texts);
        dialog->reject();
    }

    AppearanceMode::apply(AppearanceMode::systemValue);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktopWindow);
}

INSTANTIATE_TEST_SUITE_P(DesktopPalettesAndChoices, StandardDialogs,
    ::testing::Combine(
        ::testing::Values(false, true), ::testing::Values(QStringLiteral("dark"), QStringLiteral("light"))),
    [](const ::testing::TestParamInfo<std::tuple<bool, QString>> &info) {
        return std::string(std::get<0>(info.param) ? "DarkDesktop" : "LightDesktop")
            + (std::get<1>(info.param) == QLatin1String("dark") ? "ChoosingDark" : "ChoosingLight");
    });

INSTANTIATE_TEST_SUITE_P(DesktopPalettes, DarkWindows, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "DarkDesktop" : "LightDesktop"; });
