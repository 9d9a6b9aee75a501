// The app's desktop shortcuts as a Wayland session has them, for the shots of the settings that
// talk about them: a desktop without a shortcut service (GNOME 43), and one whose portal bound
// them with the keys the user picked. Installs itself as the shared instance the views read.
#pragma once

#include "Vantrel/Shell/DesktopShortcuts.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "ViewShots.h"

#include <memory>

namespace vantrel::viewshots {

// Binds whatever is asked, with the keys a user might have chosen in the portal's dialog.
class ChosenKeysService final : public DesktopShortcutService
{
public:
    Kind kind() const override { return Kind::portal; }
    QCoro::Task<std::optional<QHash<QString, QString>>> bind(QList<DesktopShortcut> shortcuts) override
    {
        const QHash<QString, QString> keys { { DesktopShortcuts::toggleChat, QStringLiteral("Alt+Space") },
            { DesktopShortcuts::openMainWindow, QStringLiteral("Super+V") },
            { DesktopShortcuts::pushToTalkHold, QStringLiteral("Right Alt") },
            { DesktopShortcuts::pushToTalk, QStringLiteral("Ctrl+J") } };
        QHash<QString, QString> bound;
        for (const DesktopShortcut &shortcut : shortcuts)
            bound.insert(shortcut.id, keys.value(shortcut.id));
        co_return bound;
    }
};

struct DesktopShortcutScene
{
    std::unique_ptr<DesktopShortcuts> shortcuts;
    std::unique_ptr<SharedInstance<DesktopShortcuts>::Scoped> installed;

    explicit DesktopShortcutScene(bool withService)
    {
        DesktopShortcuts::Dependencies deps;
        deps.findService = [withService]() -> QCoro::Task<std::unique_ptr<DesktopShortcutService>> {
            std::unique_ptr<DesktopShortcutService> service;
            if (withService)
                service = std::make_unique<ChosenKeysService>();
            co_return service;
        };
        deps.program = QStringLiteral("/usr/bin/Vantrel");
        shortcuts = std::make_unique<DesktopShortcuts>(std::move(deps));
        installed = std::make_unique<SharedInstance<DesktopShortcuts>::Scoped>(*shortcuts);
        if (withService) {
            // As the hot key and push-to-talk ask for them at start.
            for (const DesktopShortcut &shortcut : DesktopShortcuts::catalog())
                shortcuts->want(shortcut.id, [](bool) {});
        }
        ShotContext::waitFor(
            [this, withService] {
                return withService ? shortcuts->isBound(DesktopShortcuts::pushToTalk)
                                   : shortcuts->service() == DesktopShortcuts::Service::none;
            },
            2000);
    }
};

} // namespace vantrel::viewshots
