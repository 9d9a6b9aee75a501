#pragma once
// The hot key backend of a Wayland session: its grabs become the app's desktop shortcuts.
//
// Each caller (the chat's hot key, push-to-talk's triggers) says which of its grabs stands for
// which shortcut of the catalog (the routes); a grab wants that shortcut, its release lets it
// go. Several chord names may share a shortcut (Ctrl+J and Super+J are one shortcut the user
// binds): a press reaches the handler of the first of them still grabbed, once. A grab answers
// true unless the desktop is known to have no shortcut service; where the service is still
// being looked for, the grab stands and takes effect once it is found.

#include "DesktopShortcuts.h"

#include "Vantrel/Platform/HotkeyBackend.h"

#include <QHash>
#include <QPointer>

namespace vantrel {

struct DesktopShortcutRoutes
{
    QString grab; // the shortcut grab() stands for; empty: none
    QHash<QString, QString> chords; // chord name -> shortcut
    QHash<QString, QString> actions; // action name -> shortcut
    QHash<quint32, QString> heldKeys; // keysym -> shortcut
};

class DesktopShortcutHotkeyBackend final : public HotkeyBackend
{
public:
    DesktopShortcutHotkeyBackend(DesktopShortcuts &shortcuts, DesktopShortcutRoutes routes);
    ~DesktopShortcutHotkeyBackend() override;

    bool grab(std::function<void()> pressed) override;
    void ungrab() override;
    bool grabChord(const QString &name, HotkeyChord chord, std::function<void()> pressed) override;
    void ungrabChord(const QString &name) override;
    bool watchHeldKey(quint32 keysym, std::function<void(bool down)> changed) override;
    void unwatchHeldKey() override;
    bool grabAction(const QString &name, std::function<void()> pressed) override;
    void ungrabAction(const QString &name) override;

private:
    bool usable() const;
    // The shortcut a chord or action name stands for; empty for none.
    QString shortcutOf(const QString &name) const;
    bool grabNamed(const QHash<QString, QString> &routes, const QString &name, std::function<void()> pressed);
    void ungrabNamed(const QHash<QString, QString> &routes, const QString &name);
    // Wants `id` with a handler that presses the first named grab of `names` still present.
    void wantPresses(const QString &id);
    void releaseIfUnused(const QString &id);

    QPointer<DesktopShortcuts> m_shortcuts;
    DesktopShortcutRoutes m_routes;
    std::function<void()> m_grabbed;
    QList<QPair<QString, std::function<void()>>> m_named; // chord and action grabs, in grab order
    quint32 m_heldKey = 0;
};

} // namespace vantrel
