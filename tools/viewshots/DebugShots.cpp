// The Debug settings tab: the whole page with a port report holding an expected and an
// unexpected listener, a catalog error, canvas status and snapshot rows and the attach-only
// error line; and the kill confirmation as the tab opens it.
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugSettings.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "ViewShots.h"

#include <QMessageBox>
#include <QTextDocument>

using namespace vantrel;
using namespace Qt::StringLiterals;

namespace {

struct DebugPage
{
    DebugPage()
    {
        DebugSettingsController::Dependencies c;
        c.defaults = defaults;
        c.deepLinkKey = []() -> QCoro::Task<QString> { co_return u"q7Xv2mN0pLk9sRt4uVw8yZa1bC3dE5fG6hJ0kLmNoPq"_s; };
        c.uninstallGatewayService = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        c.toolContext = [] {
            ToolContext context = ToolContext::current();
            context.environment.insert(u"VANTREL_GATEWAY_PORT"_s, u"18789"_s);
            return context;
        };
        defaults->setString(u"vantrel.debug.modelCatalogPath"_s, u"/home/dev/Projects/vantrel/models.generated.ts"_s);
        defaults->setString(u"vantrel.debug.iconOverride"_s, u"mainBash"_s);
        controller = std::make_unique<DebugSettingsController>(c);
        controller->paths().setGatewayRootInput(u"/home/dev/Projects/vantrel"_s);
        controller->paths().setSessionStorePath(u"/home/dev/.vantrel/sessions/sessions.json"_s);
        controller->canvas().setCanvasSessionKey(u"main"_s);
        controller->canvas().setCanvasEvalJS(u"document.title"_s);
        gateway = std::make_unique<GatewayProcessManager>(GatewayProcessManager::Dependencies {});
        state = std::make_unique<AppState>(true);
        state->setConnectionMode(ConnectionMode::local);

        PortGuardian::PortReport report;
        report.port = 18789;
        report.status = PortGuardian::PortReport::Status::interference;
        report.expected = u"Gateway websocket (node/tsx)"_s;
        report.text = u"Port 18789 is held by python3 (52110), expected Gateway websocket (node/tsx)."_s;
        report.listeners = {
            { 48213, u"node"_s, u"node /home/dev/Projects/vantrel/dist/index.js gateway --port 18789"_s, std::nullopt,
                true },
            { 52110, u"python3"_s, u"python3 -m http.server 18789 --bind 127.0.0.1"_s, std::nullopt, false },
        };
        controller->ports().showPortReports({ report });
        controller->catalog().showCatalogState(std::nullopt, u"Failed to parse models.generated.ts"_s);
        controller->canvas().showCanvasState(u"dir: /home/dev/.vantrel/canvas/main"_s, std::nullopt,
            u"Canvas Debug (3)"_s, u"/tmp/vantrel-canvas-main-1765790000.png"_s);
        controller->attachOnly().showLaunchAgentError(u"Could not create /home/dev/.vantrel: Permission denied"_s);

        DebugSettings::Dependencies d;
        d.controller = controller.get();
        d.state = state.get();
        d.gateway = gateway.get();
        d.preview = true;
        d.cliPath = u"/home/dev/.local/bin/vantrel"_s;
        d.binaryPath = u"/opt/Vantrel/bin/Vantrel"_s;
        d.pid = 51234;
        view = std::make_unique<DebugSettings>(d);
    }

    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::unique_ptr<DebugSettingsController> controller;
    std::unique_ptr<GatewayProcessManager> gateway;
    std::unique_ptr<AppState> state;
    std::unique_ptr<DebugSettings> view;
};

} // namespace

VANTREL_VIEW_SHOT("debug-settings")
{
    DebugPage page;
    // Tall enough to show the whole page in one picture.
    page.view->resize(780, 2080);
    viewshots::ShotContext::settle();
    shot.save(page.view.get(), u"debug-settings"_s);
}

VANTREL_VIEW_SHOT("debug-kill-confirmation")
{
    // Built as the tab's presenter builds it (MessageBoxPrompt::ask).
    const QString title = u"Kill node (48213)?"_s;
    QMessageBox box(QMessageBox::Warning, title, title);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        Qt::convertFromPlainText(u"This process looks expected for the current mode. Kill anyway?"_s));
    box.addButton(u"Kill"_s, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    shot.save(&box, u"debug-kill-confirmation"_s);
}
