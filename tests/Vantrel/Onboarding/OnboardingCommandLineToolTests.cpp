// The command-line tool page: the tool looked up on disk, its installation by the real
// installer running a fake installer script (served from a file: URL, run by bash), the
// package-manager command pinned to the app's version, and the short-lived "Copied".
#include "Vantrel/Gateway/CLIInstaller.h"
#include "Vantrel/Onboarding/OnboardingCommandLineTool.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingCommandLineToolPage.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"

#include "../Gateway/GatewayTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace vantrel;
using vantrel::test::runVoidTask;
using vantrel::test::waitUntil;

namespace {

// A home with the installer script that the installer downloads from a file: URL. The script
// puts an executable "vantrel" into <prefix>/bin unless told to fail.
struct ToolRig
{
    test::IsolatedEnvironment isolated;
    QString home = isolated.path(QStringLiteral("home"));
    QString bin = home + QStringLiteral("/.vantrel/bin");
    QStringList copies;
    std::optional<QString> version = QStringLiteral("1.4.2");
    std::unique_ptr<OnboardingCommandLineTool> tool;

    explicit ToolRig(const QString &scriptBody
        = QStringLiteral("prefix=\"$4\"\nmkdir -p \"$prefix/bin\"\nprintf '#!/bin/sh\\n' > \"$prefix/bin/vantrel\"\n"
                         "chmod +x \"$prefix/bin/vantrel\"\necho '{\"event\":\"done\",\"version\":\"1.4.2\"}'\n"))
    {
        const QString script
            = test::writeScript(isolated.path(QStringLiteral("srv")), QStringLiteral("install.sh"), scriptBody);
        QVariantMap defaults;
        defaults.insert(QString::fromUtf8(CLIInstaller::installerURLKey), QUrl::fromLocalFile(script).toString());
        OnboardingCommandLineTool::Dependencies deps;
        deps.installedLocation = [this] { return CLIInstaller::installedLocation({ bin }); };
        deps.install = [this, defaults](std::function<void(QString)> handler) {
            ToolContext context = test::makeContext(home, QStringLiteral("/usr/bin:/bin"), defaults);
            context.appVersion = QStringLiteral("1.4.2");
            CLIInstaller::Options options;
            options.allowFileURLs = true;
            return CLIInstaller::install(context, std::move(handler), options);
        };
        deps.appVersion = [this] { return version; };
        deps.copyText = [this](const QString &text) { copies << text; };
        deps.copiedDuration = std::chrono::milliseconds(60);
        tool = std::make_unique<OnboardingCommandLineTool>(deps);
    }
};

} // namespace

TEST(OnboardingCommandLineTool, InstallCommandIsPinnedToTheAppVersion)
{
    const struct
    {
        std::optional<QString> version;
        const char *command;
    } cases[] = {
        { QStringLiteral("1.4.2"), "npm install -g vantrel@1.4.2" },
        { QStringLiteral(" \n2.0.0-beta.1\t\n"), "npm install -g vantrel@2.0.0-beta.1" },
        { std::nullopt, "npm install -g vantrel@latest" },
        { QStringLiteral("  \n "), "npm install -g vantrel@latest" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingCommandLineTool::devLinkCommand(c.version), QString::fromLatin1(c.command));
}

TEST(OnboardingCommandLineTool, InstallRunsTheInstallerAndLooksAgain)
{
    ToolRig rig;
    rig.tool->refreshStatus();
    EXPECT_FALSE(rig.tool->isInstalled());
    OnboardingCommandLineToolPage page(*rig.tool);
    page.show();
    EXPECT_EQ(page.installButton()->text(), QStringLiteral("Install CLI"));
    EXPECT_FALSE(page.installedLabel()->isVisible());
    EXPECT_TRUE(page.statusLabel()->text().startsWith(QStringLiteral("Installs a user-space Node 22+ runtime")));
    EXPECT_TRUE(page.statusLabel()->text().endsWith(QStringLiteral("\nRerun anytime to reinstall or update.")));
    const int width = page.installButton()->width();

    QTest::mouseClick(page.installButton(), Qt::LeftButton);
    // While it runs: the spinner stands in for the title, both buttons are off, the width stays.
    EXPECT_TRUE(rig.tool->isInstalling());
    EXPECT_FALSE(page.installButton()->isEnabled());
    EXPECT_FALSE(page.copyButton()->isEnabled());
    EXPECT_TRUE(page.installSpinner()->isVisible());
    EXPECT_TRUE(page.installButton()->text().isEmpty());
    EXPECT_EQ(page.installButton()->width(), width);
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Installing vantrel CLI") + QChar(0x2026));
    // A second install meanwhile returns at once.
    EXPECT_TRUE(runVoidTask(rig.tool->install()));

    ASSERT_TRUE(waitUntil([&] { return !rig.tool->isInstalling(); }, 30000));
    EXPECT_EQ(rig.tool->status(), QStringLiteral("Installed vantrel 1.4.2."));
    EXPECT_EQ(rig.tool->installLocation(), rig.bin + QStringLiteral("/vantrel"));
    EXPECT_EQ(page.installButton()->text(), QStringLiteral("Reinstall CLI"));
    EXPECT_TRUE(page.installButton()->isEnabled());
    EXPECT_FALSE(page.installSpinner()->isVisible());
    EXPECT_TRUE(page.installedLabel()->isVisible());
    EXPECT_EQ(page.installedLabel()->accessibleName(),
        QStringLiteral("Installed at ") + rig.bin + QStringLiteral("/vantrel"));
    EXPECT_TRUE(page.installedLabel()->text().startsWith(QStringLiteral("Installed at ")));
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Installed vantrel 1.4.2."));
}

TEST(OnboardingCommandLineTool, FailedInstallSaysWhyAndStaysNotInstalled)
{
    ToolRig rig(QStringLiteral("echo '{\"event\":\"error\",\"message\":\"no space left\"}'\nexit 3\n"));
    OnboardingCommandLineToolPage page(*rig.tool);
    ASSERT_TRUE(runVoidTask(rig.tool->install(), 30000));
    EXPECT_FALSE(rig.tool->isInstalling());
    EXPECT_FALSE(rig.tool->isInstalled());
    EXPECT_EQ(rig.tool->status(), QStringLiteral("Install failed: no space left"));
    EXPECT_EQ(page.installButton()->text(), QStringLiteral("Install CLI"));
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Install failed: no space left"));
    EXPECT_EQ(page.statusLabel()->textFormat(), Qt::PlainText);
}

TEST(OnboardingCommandLineTool, FoundBeforeAnyInstall)
{
    ToolRig rig;
    test::writeScript(rig.bin, QStringLiteral("vantrel"), QStringLiteral("exit 0"));
    rig.tool->refreshStatus();
    OnboardingCommandLineToolPage page(*rig.tool);
    page.show();
    EXPECT_EQ(page.installButton()->text(), QStringLiteral("Reinstall CLI"));
    EXPECT_TRUE(page.installedLabel()->isVisible());
    EXPECT_FALSE(page.statusLabel()->isVisible());
}

// Under a 14 point desktop font the page's texts and buttons grow: the note of where the tool is
// keeps "Installed at" whole (beside the buttons it got 76 pixels and showed "Installed").
TEST(OnboardingCommandLineTool, TheInstalledNoteKeepsItsWordsUnderALargerFont)
{
    const QFont desktop = QApplication::font();
    for (const double points : { 0.0, 14.0 }) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont font = desktop;
            font.setPointSizeF(points);
            QApplication::setFont(font);
        }
        ToolRig rig;
        test::writeScript(rig.bin, QStringLiteral("vantrel"), QStringLiteral("exit 0"));
        rig.tool->refreshStatus();
        OnboardingCommandLineToolPage page(*rig.tool);
        page.setFixedWidth(OnboardingChrome::pageContentWidth);
        page.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QLabel *note = page.installedLabel();
        ASSERT_TRUE(note->isVisible());
        EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(QStringLiteral("Installed at ~/.local/bin/")))
            << note->text().toStdString();
        EXPECT_TRUE(note->text().startsWith(QStringLiteral("Installed at "))) << note->text().toStdString();
    }
    QApplication::setFont(desktop);
}

TEST(OnboardingCommandLineTool, CopyShowsCopiedForAWhile)
{
    ToolRig rig;
    OnboardingCommandLineToolPage page(*rig.tool);
    QTest::mouseClick(page.copyButton(), Qt::LeftButton);
    EXPECT_EQ(rig.copies, QStringList { QStringLiteral("npm install -g vantrel@1.4.2") });
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copied"));
    // A second copy copies again; the first copy's reset still ends the mark.
    rig.version.reset();
    QTest::mouseClick(page.copyButton(), Qt::LeftButton);
    EXPECT_EQ(rig.copies.constLast(), QStringLiteral("npm install -g vantrel@latest"));
    ASSERT_TRUE(waitUntil([&] { return !rig.tool->copied(); }));
    EXPECT_EQ(page.copyButton()->text(), QStringLiteral("Copy install command"));
}
