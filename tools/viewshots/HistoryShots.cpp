// The history tab over the development gateway's sessions and synced chats (served in memory):
// the list with two pins and a hovered row, the rename sheet, and the share menu.
#include "DevGatewayHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "DevGatewaySyncHandlers.h"
#include "Vantrel/MainWindow/HistoryListModel.h"
#include "Vantrel/MainWindow/Widgets/HistoryRenameSheet.h"
#include "Vantrel/MainWindow/Widgets/SharePickerMenu.h"
#include "Vantrel/MainWindow/Widgets/VantrelHistoryView.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QApplication>
#include <QHoverEvent>
#include <QListView>
#include <QMainWindow>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

struct HistoryShowcase
{
    HistoryShowcase()
    {
        devgateway::menu::seedSessions(state);
        devgateway::sync::seedSync(state);
        HistoryListModel::Dependencies deps;
        deps.request = [this](QString method, std::optional<AnyCodable::Object> params) -> QCoro::Task<QByteArray> {
            const auto reply
                = devgateway::devGatewayHandlers().at(method)(state, params ? AnyCodable(*params) : AnyCodable());
            const auto *value = std::get_if<AnyCodable>(&reply);
            if (!value)
                throw std::runtime_error("refused");
            co_return protocol::Json::serialize(*value).value_or(QByteArray("null"));
        };
        deps.connectionMode = [] { return ConnectionMode::local; };
        deps.configuredURL = [] { return std::optional<QUrl>(); };
        deps.email = [] { return std::optional<QString>(QStringLiteral("alex@example.com")); };
        deps.defaults = std::make_shared<UserDefaults>();
        model = std::make_unique<HistoryListModel>(deps);
        model->togglePin(QStringLiteral("group:book-club"));
        model->togglePin(QStringLiteral("cloud:c-lisbon"));
        window = std::make_unique<QMainWindow>();
        view = new VantrelHistoryView(
            *model, [](const QString &) {}, window.get());
        window->setCentralWidget(view);
        window->resize(760, 640);
        window->show();
        viewshots::ShotContext::waitFor([this] { return !model->isLoading(); }, 2000);
    }

    void hoverRow(int row)
    {
        QWidget *viewport = view->listView()->viewport();
        const QPoint pos = view->listView()->visualRect(view->listView()->model()->index(row, 0)).center();
        QHoverEvent enter(QEvent::HoverEnter, pos, viewport->mapToGlobal(pos), QPoint(-1, -1));
        QApplication::sendEvent(viewport, &enter);
        QHoverEvent move(QEvent::HoverMove, pos, viewport->mapToGlobal(pos), pos);
        QApplication::sendEvent(viewport, &move);
    }

    devgateway::DevGatewayState state;
    std::unique_ptr<HistoryListModel> model;
    std::unique_ptr<QMainWindow> window;
    VantrelHistoryView *view = nullptr;
};

} // namespace

VANTREL_VIEW_SHOT("history")
{
    HistoryShowcase showcase;
    showcase.hoverRow(3);
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("history"));
}

VANTREL_VIEW_SHOT("history-search-empty")
{
    HistoryShowcase showcase;
    showcase.model->setSearchText(QStringLiteral("nothing like this"));
    viewshots::ShotContext::settle();
    shot.save(showcase.window.get(), QStringLiteral("history-search-empty"));
}

VANTREL_VIEW_SHOT("history-rename-sheet")
{
    HistoryShowcase showcase;
    const auto entries = showcase.view->shownEntries();
    for (const auto &entry : entries)
        if (entry.key == QLatin1String("agent:main:whatsapp:group:family"))
            showcase.view->beginRename(entry);
    viewshots::ShotContext::settle();
    if (HistoryRenameSheet *sheet = showcase.view->renameSheet())
        shot.save(sheet, QStringLiteral("history-rename-sheet"));
}

VANTREL_VIEW_SHOT("history-share-menu")
{
    HistoryShowcase showcase;
    showcase.view->share(showcase.view->shownEntries().value(0));
    viewshots::ShotContext::settle();
    if (SharePickerMenu *menu = showcase.view->sharePicker())
        shot.save(menu, QStringLiteral("history-share-menu"));
}
