// Screenshots of the app's views, for a person to look at. Each view registers a shot in its
// own file with VANTREL_VIEW_SHOT; the program runs every shot (or those named on the command
// line) once in a light and once in a dark palette and saves <shot>-<theme>.png.
//
// With --check it is the desktop check: every shot once, in the palette the desktop's platform
// theme gives, and each saved window is measured (text contrast from its pixels, the window and
// its buttons inside the screen's available area, text inside the height it needs); the
// findings go to check-<theme>.txt and the exit status is non-zero when there are any.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vantrel::viewshots {

class ShotContext
{
public:
    ShotContext(QString folder, QString theme);

    QString theme() const { return m_theme; }
    bool dark() const { return m_theme == QLatin1String("dark"); }

    // Shows the widget, lets layout and painting settle, and saves it as <name>-<theme>.png.
    void save(QWidget *widget, const QString &name);
    // The same, from the screen's pixels (what the X server shows): web views, whose pages the
    // widget grab does not see. Needs a real display; offscreen it falls back to save().
    void saveFromScreen(QWidget *widget, const QString &name, int settleMs = 1500);
    // Runs the event loop for a short while (animations, queued layout).
    static void settle(int ms);
    // Runs the event loop until done() or the deadline; returns done().
    static bool waitFor(const std::function<bool()> &done, int ms);

    // Measures a shown window as save() does, without saving it (menus, dialogs a shot opens).
    void check(QWidget *window, const QString &name) const;

private:
    // Appends the window's text below 4.5:1 to contrast-<theme>.txt in the folder; in the
    // desktop check, every finding of the window to check-<theme>.txt.
    void reportContrast(QWidget *widget, const QString &name) const;

    QString m_folder;
    QString m_theme;
};

using ShotFunction = std::function<void(ShotContext &)>;

// Registers a shot; returns true so it can initialise a static.
bool registerShot(const char *name, ShotFunction function);

} // namespace vantrel::viewshots

#define VANTREL_VIEW_SHOT_CAT2(a, b) a##b
#define VANTREL_VIEW_SHOT_CAT(a, b) VANTREL_VIEW_SHOT_CAT2(a, b)
// __COUNTER__, not __LINE__: shot files are compiled together in one unit, where two shots may
// stand on the same line number of different files.
#define VANTREL_VIEW_SHOT(name) VANTREL_VIEW_SHOT_WITH_ID(name, __COUNTER__)
#define VANTREL_VIEW_SHOT_WITH_ID(name, id)                                                                            \
    static void VANTREL_VIEW_SHOT_CAT(viewShot_, id)(::vantrel::viewshots::ShotContext &);                             \
    static const bool VANTREL_VIEW_SHOT_CAT(viewShotRegistered_, id)                                                   \
        = ::vantrel::viewshots::registerShot(name, &VANTREL_VIEW_SHOT_CAT(viewShot_, id));                             \
    static void VANTREL_VIEW_SHOT_CAT(viewShot_, id)(::vantrel::viewshots::ShotContext & shot)
