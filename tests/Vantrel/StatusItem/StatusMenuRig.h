#pragma once
// A status item with the real status menu, over fake services: the fixed content (whose
// header toggles pause) and the injected live rows.

#include "Vantrel/StatusItem/Widgets/StatusItemController.h"
#include "Vantrel/StatusItem/Widgets/StatusMenu.h"

#include "MenuFakes.h"

#include <QWidgetAction>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::test {

struct StatusMenuRig
{
    InjectorRig services;
    FakeInputs inputs;
    FakeActivity activity;
    FakeActions actions;
    int chatToggles = 0;
    std::unique_ptr<StatusItemController> controller;

    // Unset: widget rows or not as the session bus decides, as in the app. The main session
    // comes first, then the rows otherRows makes.
    explicit StatusMenuRig(
        std::optional<bool> widgetRows, const std::function<QList<SessionRow>(InjectorRig &)> &otherRows = {})
    {
        SessionStoreSnapshot snapshot;
        SessionRow main = services.row(QStringLiteral("main"), 30);
        main.tokens = { 1000, 500, 42000, 200000 };
        snapshot.rows = { main };
        if (otherRows)
            snapshot.rows += otherRows(services);
        services.sessions.next = snapshot;
        StatusItemController::Parts parts;
        parts.contentInputs = &inputs;
        parts.activity = &activity;
        parts.contentActions = &actions;
        parts.services = { &services.env, &services.sessions, &services.usage, &services.nodes, &services.previews,
            &services.commands, &services.prompts };
        parts.toggleChat = [this](HoverHUDController::AnchorProvider) { ++chatToggles; };
        parts.widgetRows = widgetRows;
        parts.clock = [] { return qint64(1'000'000); };
        parts.random = [] { return 0.5; };
        controller = std::make_unique<StatusItemController>(parts);
    }

    QMenu *menu() const { return controller->menu(); }
    // The status header's row (it toggles pause); null until the menu has its rows.
    QWidget *headerRow() const
    {
        const auto actions = menu()->actions();
        auto *header = actions.isEmpty() ? nullptr : qobject_cast<QWidgetAction *>(actions.first());
        return header ? header->defaultWidget() : nullptr;
    }
    // The menu's actions that carry a tag.
    QList<QAction *> tagged(int tag) const
    {
        QList<QAction *> out;
        for (auto *a : menu()->actions()) {
            if (a->property(StatusMenu::tagProperty).toInt() == tag)
                out << a;
        }
        return out;
    }
    // A row of a plain action, by its text.
    QAction *action(const QString &text) const
    {
        for (auto *a : menu()->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

} // namespace vantrel::test
