// Screenshots of the app's views, for a person to look at. Each view registers a shot in its
// own file with VANTREL_VIEW_SHOT; the program runs every shot (or those named on the command
// line) once in a light and once in a dark palette and saves <shot>-<theme>.png.
//
// With --check it is the desktop check: every shot once, in the palette the desktop's platform
// theme gives, and each saved window is measured (text contrast from its pixels, the window and
// its buttons inside the screen's available area, text inside the height it needs); the
// findings go to check-<theme>.txt and the exit status is non-zero when there are any.
#pragma once

#include <QImage>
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

    // Shows the widget, waits until its window is in place and settled, and saves it as
    // <name>-<theme>.png.
    void save(QWidget *widget, const QString &name);
    // The same, from the screen's pixels (what the X server shows): web views, whose pages the
    // widget grab does not see; saved once the window's pixels have stopped changing. Needs a
    // real display; offscreen it falls back to save().
    void saveFromScreen(QWidget *widget, const QString &name);
    // Shows the window and waits until the window manager has placed it where the app has it
    // (on a desktop, for the app's own windows) and it has settled.
    static void present(QWidget *window);
    // Runs the event loop until nothing is left to do: no event pending (queued layout and
    // signals, painting, what those cause) and no animation of a shown window running.
    static void settle();
    // Runs the event loop until done() or the deadline; returns done(). The loop sleeps between
    // events and looks again every few milliseconds.
    static bool waitFor(const std::function<bool()> &done, int ms);
    // Waits until the window's pixels on the screen stop changing (two looks in a row alike),
    // and have changed from `before` when it is given. Returns the last look.
    static QImage waitForSteadyPixels(QWidget *window, const QImage &before = {}, int ms = 10000);

    // Measures a shown window as save() does, without saving it (menus, dialogs a shot opens).
    void check(QWidget *window, const QString &name) const;

private:
    // Appends the window's text below 4.5:1 to contrast-<theme>.txt in the folder; in the
    // desktop check, every finding of the window to check-<theme>.txt. `pixels`: a picture of
    // the window just taken, measured instead of drawing the window again.
    void reportContrast(QWidget *widget, const QString &name, const QImage &pixels = {}) const;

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
