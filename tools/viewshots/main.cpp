// Saves a screenshot of each registered view in a light and a dark palette:
//   xvfb-run -a build/tools/viewshots/vantrel-viewshots [--out folder] [shot ...]
// (default folder /tmp/vantrel-viewshots). HOME and the XDG folders point at a temporary
// folder first, so no shot touches the user's own state.
//
// The desktop check (scripts/check-desktop.sh runs it on each desktop of its matrix):
//   vantrel-viewshots --check --theme-name dark [--qt6ct-colors file [--qt6ct-font size]]
//                     [--out folder] [shot ...]
// runs each shot once in the desktop's own palette and style (with --qt6ct-colors, qt6ct's
// platform theme with that colour scheme, and with --qt6ct-font its desktop font at that point
// size), measures every saved window and writes the
// findings and figures to check-<theme>.txt; it exits with 3 when anything was found.
#include "ViewShots.h"

#include "AccessibilityWalk.h"
#include "DesktopFit.h"
#include "DesktopPlacement.h"
#include "EventLoopWaits.h"
#include "ReadableTexts.h"
#include "TabWalk.h"
#include "TextContrast.h"
#include "Vantrel/Platform/PlatformInstances.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

namespace vantrel::viewshots {

namespace {

std::map<QString, ShotFunction> &shots()
{
    static std::map<QString, ShotFunction> table;
    return table;
}

// The desktop check's tally.
struct CheckRun
{
    bool enabled = false;
    int windows = 0;
    int texts = 0;
    int excepted = 0;
    int contrast = 0;
    int offScreen = 0;
    int clipped = 0;
    // Text a window draws that a screen reader cannot read.
    int unreadable = 0;
    // Findings of faults listed as not mended yet.
    int knownOpen = 0;
    // Tab stops that do not show, lie outside the window, act on nothing, or barely change
    // when focused.
    int focus = 0;
    int tabStops = 0;
    // Windows the window manager never placed as asked, pages that never loaded: what was
    // waited for in vain, reported with the shot that waited.
    QStringList unsettledNow;
    int unsettled = 0;
    double lowestRatio = 100;
    QString lowestWhat;
};

CheckRun &checkRun()
{
    static CheckRun run;
    return run;
}

// At most how long the loop may stay busy, a window may take to be placed and a web page to
// load, and the time between two looks at a window's pixels. A page's limit is generous: on two
// cores shared by four desktops, each with a screen reader reading along, the web engine's
// software drawing has taken more than 20 s for a page that loads in 3 s alone.
constexpr int settleLimitMs = 5000;
constexpr int placeLimitMs = 5000;
constexpr int pageLimitMs = 60000;
constexpr int pixelLookIntervalMs = 60;
// PNG compression level 1 (of 9): hundreds of shots are saved on each desktop.
constexpr int pngQuality = 80;

// A rectangle of a window in the pixels of a picture of it.
QRect scaled(const QRect &rect, qreal ratio)
{
    return QRect((QPointF(rect.topLeft()) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize());
}

bool onDesktop()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// qt6ct's settings in the temporary config folder: Fusion with the given colour scheme, and the
// desktop font at the given point size (none: qt6ct's default).
void writeQt6ctConfig(const QString &configHome, const QString &colors, const QString &fontSize)
{
    QDir().mkpath(configHome + QStringLiteral("/qt6ct"));
    QFile file(configHome + QStringLiteral("/qt6ct/qt6ct.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream(&file) << "[Appearance]\ncolor_scheme_path=" << colors
                       << "\ncustom_palette=true\nstyle=Fusion\nstandard_dialogs=default\n";
    if (!fontSize.isEmpty())
        QTextStream(&file) << "[Fonts]\ngeneral=\"Sans Serif," << fontSize << ",-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n";
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xe0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    p.setColor(QPalette::Mid, QColor(0x45, 0x45, 0x4a));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x55));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x75));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x75));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x75));
    return p;
}

// Faults the check finds that are not mended yet, each by the shot it shows in, the start of its
// finding and why it is open: counted as "known open" in the figures, not failing the check.
// Delete an entry once its fault is mended.
struct KnownOpen
{
    const char *shot; // the shot's name, or the start of it
    const char *finding;
    const char *fault;
    const char *also = ""; // what the finding's line holds besides (the ratio it needs)
};

constexpr std::array<KnownOpen, 0> knownOpen {};

bool isKnownOpen(const QString &shot, const QString &finding)
{
    return std::any_of(std::begin(knownOpen), std::end(knownOpen), [&](const KnownOpen &open) {
        return shot.startsWith(QLatin1String(open.shot)) && finding.startsWith(QString::fromUtf8(open.finding))
            && finding.contains(QString::fromUtf8(open.also));
    });
}

// A window the user works in by keyboard, walked by Tab on a desktop as a keyboard user does,
// from its first stop until Tab comes back round (tests/Vantrel/Support/TabWalk). Each stop's
// pixels are grabbed focused and not: its focus shows where the pixels that change at 3:1 or
// more are at least as many as a one-pixel outline of it. The window's focus is put back after.
QStringList tabStopFaults(QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    if (!onDesktop() || !test::isAppWindow(window) || (type != Qt::Window && type != Qt::Dialog)
        || window->testAttribute(Qt::WA_ShowWithoutActivating) || (window->windowFlags() & Qt::WindowDoesNotAcceptFocus)
        || !window->isActiveWindow())
        return {};
    const QPointer<QWidget> focused = window->focusWidget();
    const QList<test::TabStop> stops = test::walkTabStops(window);
    checkRun().tabStops += int(stops.size());
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
    else if (QWidget *now = window->focusWidget())
        now->clearFocus();
    ShotContext::settle();
    return test::tabStopFaults(stops).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

bool registerShot(const char *name, ShotFunction function)
{
    shots()[QString::fromUtf8(name)] = std::move(function);
    return true;
}

ShotContext::ShotContext(QString folder, QString theme)
    : m_folder(std::move(folder))
    , m_theme(std::move(theme))
{
}

bool ShotContext::waitFor(const std::function<bool()> &done, int ms)
{
    return test::waitUntil(done, ms);
}

void ShotContext::settle()
{
    if (!test::settleEventLoop(settleLimitMs))
        QTextStream(stderr) << "still busy after " << settleLimitMs << " ms\n";
}

void ShotContext::present(QWidget *window)
{
    window->show();
    settle();
    // On a desktop the window manager frames and places the window (and the app fits it again
    // once framed), then gives it the keyboard as it does a new window: shots look the same
    // from one run to the next.
    if (onDesktop()) {
        // A part shown by itself (a pane, a page, a view taller than the screen for one picture
        // of it) is not measured against the desktop: only its size matters (its texts).
        const bool measured = test::isAppWindow(window);
        const auto placed
            = [window, measured] { return measured ? test::placedOnDesktop(window) : test::sizedOnDesktop(window); };
        if (!waitFor(placed, placeLimitMs))
            checkRun().unsettledNow << QStringLiteral("not placed by the window manager within %1 ms: %2")
                                           .arg(placeLimitMs)
                                           .arg(test::describePlacement(window));
        const Qt::WindowType type = window->windowType();
        const bool takesFocus = (type == Qt::Window || type == Qt::Dialog)
            && !window->testAttribute(Qt::WA_ShowWithoutActivating)
            && !(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        if (takesFocus && !waitFor([window] { return window->isActiveWindow(); }, placeLimitMs))
            QTextStream(stderr) << "not given the keyboard within " << placeLimitMs
                                << " ms: " << window->metaObject()->className() << '\n';
    }
    settle();
    // A web page is drawn by the web engine in its own time: once loaded and laid out, the
    // window is looked at until its pixels stop changing.
    // Guarded: a view may replace its page while the loop runs.
    QList<QPointer<QWebEngineView>> pages;
    for (QWebEngineView *page : window->findChildren<QWebEngineView *>())
        pages << page;
    const auto loaded = [&pages] {
        for (const QPointer<QWebEngineView> &page : pages) {
            if (page && page->isVisible() && (page->page()->isLoading() || page->page()->contentsSize().isEmpty()))
                return false;
        }
        return true;
    };
    if (!std::any_of(
            pages.begin(), pages.end(), [](const QPointer<QWebEngineView> &page) { return page->isVisible(); }))
        return;
    if (!waitFor(loaded, pageLimitMs))
        checkRun().unsettledNow << QStringLiteral("a web page did not load within %1 ms").arg(pageLimitMs);
    waitForSteadyPixels(window);
}

QImage ShotContext::waitForSteadyPixels(QWidget *window, const QImage &before, int ms)
{
    QScreen *screen = window->screen();
    if (!screen)
        return {};
    // What the web engine draws: its pages where the window has any (the rest of the window may
    // move for good, a spinner), else the whole window.
    QList<QRect> watched;
    for (QWebEngineView *page : window->findChildren<QWebEngineView *>()) {
        if (page->isVisible())
            watched << QRect(page->mapTo(window, QPoint(0, 0)), page->size());
    }
    if (watched.isEmpty())
        watched << window->rect();
    const auto look = [&] {
        // The handle's id: the widget's is stale once Qt has made the window again.
        const QImage whole = onDesktop() && window->windowHandle()
            ? screen->grabWindow(window->windowHandle()->winId()).toImage()
            : window->grab().toImage();
        QList<QImage> parts;
        for (const QRect &rect : watched)
            parts << whole.copy(scaled(rect, whole.devicePixelRatio()));
        return std::pair { whole, parts };
    };
    const QDeadlineTimer deadline(ms);
    QList<QImage> previous;
    // The parts as they were before the change waited for, when there is one.
    QList<QImage> changedFrom;
    for (const QRect &rect : watched) {
        if (!before.isNull())
            changedFrom << before.copy(scaled(rect, before.devicePixelRatio()));
    }
    for (;;) {
        settle();
        const auto [whole, parts] = look();
        const bool steady = !previous.isEmpty() && parts == previous && (changedFrom.isEmpty() || parts != changedFrom);
        if (steady || deadline.hasExpired()) {
            if (!steady)
                QTextStream(stderr) << "pixels still changing after " << ms << " ms\n";
            return whole;
        }
        previous = parts;
        // Another look shortly: the web engine draws in its own process and time.
        QDeadlineTimer pause(pixelLookIntervalMs);
        waitFor([&pause] { return pause.hasExpired(); }, pixelLookIntervalMs + 1000);
    }
}

void ShotContext::save(QWidget *widget, const QString &name)
{
    widget->show();
    widget->raise();
    present(widget->window());
    const QString path = QDir(m_folder).filePath(name + QLatin1Char('-') + m_theme + QStringLiteral(".png"));
    const QImage pixels = widget->grab().toImage();
    if (pixels.save(path, "PNG", pngQuality))
        QTextStream(stdout) << path << '\n';
    else
        QTextStream(stderr) << "could not save " << path << '\n';
    // The picture of the window is measured as it is, not drawn again.
    reportContrast(widget, name, widget->isWindow() ? pixels : QImage());
}

void ShotContext::check(QWidget *window, const QString &name) const
{
    if (window->isVisible())
        reportContrast(window, name);
}

void ShotContext::reportContrast(QWidget *widget, const QString &name, const QImage &pixels) const
{
    // Text a reader would struggle with, listed beside the shots so none is missed among them.
    QWidget *window = widget->window();
    QList<test::ContrastFinding> findings
        = pixels.isNull() ? test::lowContrastText(window) : test::lowContrastText(window, pixels);
    CheckRun &run = checkRun();
    if (!run.enabled) {
        if (findings.isEmpty())
            return;
        QFile report(QDir(m_folder).filePath(QStringLiteral("contrast-") + m_theme + QStringLiteral(".txt")));
        if (!report.open(QIODevice::Append | QIODevice::Text))
            return;
        QTextStream(&report) << name << ":\n" << test::describe(findings);
        return;
    }
    ++run.windows;
    run.texts += test::lastCheckedCount();
    run.excepted += test::lastExceptedCount();
    for (const test::ContrastFinding &finding : findings) {
        if (finding.ratio < run.lowestRatio) {
            run.lowestRatio = finding.ratio;
            run.lowestWhat = name + QStringLiteral(": ") + finding.what;
        }
    }
    // Offscreen shots have no desktop to fit: their windows are measured for contrast only. A
    // part the shot shows by itself (a pane, a page, a view) fits as the window hosting it does.
    const QList<test::FitFinding> outside
        = onDesktop() && test::isAppWindow(window) ? test::outsideScreen(window) : QList<test::FitFinding>();
    const QList<test::FitFinding> clipped = test::clippedText(window);
    const QList<test::UnreadableText> unreadable = test::unreadableTexts(window);
    QStringList focus = tabStopFaults(window);
    const QStringList unsettled = std::exchange(run.unsettledNow, {});
    run.knownOpen += int(findings.removeIf(
        [&name](const test::ContrastFinding &f) { return isKnownOpen(name, test::describe({ f })); }));
    run.knownOpen += int(focus.removeIf([&name](const QString &line) { return isKnownOpen(name, line); }));
    run.focus += int(focus.size());
    run.contrast += int(findings.size());
    run.offScreen += int(outside.size());
    run.clipped += int(clipped.size());
    run.unreadable += int(unreadable.size());
    run.unsettled += int(unsettled.size());
    if (findings.isEmpty() && outside.isEmpty() && clipped.isEmpty() && unreadable.isEmpty() && focus.isEmpty()
        && unsettled.isEmpty())
        return;
    QFile report(QDir(m_folder).filePath(QStringLiteral("check-") + m_theme + QStringLiteral(".txt")));
    if (!report.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&report);
    out << name << ":\n";
    if (!findings.isEmpty())
        out << "  contrast:\n" << test::describe(findings);
    if (!outside.isEmpty())
        out << "  outside the screen:\n" << test::describe(outside);
    if (!clipped.isEmpty())
        out << "  clipped:\n" << test::describe(clipped);
    if (!unreadable.isEmpty())
        out << "  unreadable:\n" << test::describe(unreadable);
    if (!focus.isEmpty())
        out << "  focus:\n" << focus.join(QLatin1Char('\n')) << '\n';
    if (!unsettled.isEmpty())
        out << "  unsettled:\n" << unsettled.join(QLatin1Char('\n')) << '\n';
}

void ShotContext::saveFromScreen(QWidget *widget, const QString &name)
{
    if (!onDesktop()) {
        save(widget, name);
        return;
    }
    widget->show();
    widget->raise();
    widget->activateWindow();
    present(widget->window());
    const QString path = QDir(m_folder).filePath(name + QLatin1Char('-') + m_theme + QStringLiteral(".png"));
    const QImage pixels = waitForSteadyPixels(widget->window());
    if (!pixels.isNull() && pixels.save(path, "PNG", pngQuality))
        QTextStream(stdout) << path << '\n';
    else
        QTextStream(stderr) << "could not save " << path << '\n';
}

} // namespace vantrel::viewshots

int main(int argc, char **argv)
{
    using namespace vantrel::viewshots;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());

    // The arguments are read before the application exists: qt6ct reads its settings then.
    QString folder = QStringLiteral("/tmp/vantrel-viewshots");
    QStringList wanted;
    QString themeName;
    QString qt6ctColors;
    QString qt6ctFont;
    CheckRun &run = checkRun();
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--out") && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--check"))
            run.enabled = true;
        else if (arg == QLatin1String("--theme-name") && i + 1 < argc)
            themeName = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--qt6ct-colors") && i + 1 < argc)
            qt6ctColors = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--qt6ct-font") && i + 1 < argc)
            qt6ctFont = QString::fromLocal8Bit(argv[++i]);
        else
            wanted << arg;
    }
    if (!qt6ctColors.isEmpty()) {
        writeQt6ctConfig(home.path() + QStringLiteral("/config"), qt6ctColors, qt6ctFont);
        qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    }

    QApplication app(argc, argv);
    // The check takes the desktop's style as the app does; the pictures use Fusion everywhere.
    if (!run.enabled)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // As the app does: its additions over the style.
    vantrel::AppControlsStyle::install();
    vantrel::AppAccessibility::install();
    // What is asked of each window, to know when the window manager has caught up with it.
    vantrel::test::watchWindowRequests();
    // What the app's composition root makes: the views reach them.
    const vantrel::PlatformInstances platform;

    QDir().mkpath(folder);
    const QStringList themes = run.enabled ? QStringList { themeName.isEmpty() ? QStringLiteral("desktop") : themeName }
                                           : QStringList { QStringLiteral("light"), QStringLiteral("dark") };
    for (const QString &theme : themes) {
        QFile::remove(QDir(folder).filePath(QStringLiteral("contrast-%1.txt").arg(theme)));
        QFile::remove(QDir(folder).filePath(QStringLiteral("check-%1.txt").arg(theme)));
    }

    // A reader walks every window's accessibility tree on each event, with the desktop's bridge
    // switched on as a screen reader does it (each desktop of the check has an accessibility bus).
    std::optional<vantrel::test::ScreenReaderWalker> reader;
    if (run.enabled && QGuiApplication::platformName() == QLatin1String("xcb")
        && vantrel::test::switchOnDesktopAccessibility())
        reader.emplace();
    else if (run.enabled) {
        QTextStream(stderr) << "the accessibility bridge could not be switched on: no walk\n";
        return 2;
    }

    const QPalette light = QApplication::style()->standardPalette();
    int ran = 0;
    for (const auto &[name, function] : shots()) {
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        for (const QString &theme : themes) {
            if (!run.enabled)
                QApplication::setPalette(theme == QLatin1String("dark") ? darkPalette() : light);
            ShotContext context(folder, theme);
            function(context);
            // What the shot left to delete goes before the next one starts.
            ShotContext::settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ++ran;
    }
    if (ran == 0) {
        QTextStream(stderr) << "no shots; known:";
        for (const auto &entry : shots())
            QTextStream(stderr) << ' ' << entry.first;
        QTextStream(stderr) << '\n';
        return 1;
    }
    if (!run.enabled)
        return 0;
    // What was waited for in vain outside a measured window (a picture from the screen).
    run.unsettled += int(run.unsettledNow.size());
    for (const QString &line : std::as_const(run.unsettledNow))
        QTextStream(stderr) << line << '\n';
    const int found = run.contrast + run.offScreen + run.clipped + run.unreadable + run.focus + run.unsettled;
    QFile report(QDir(folder).filePath(QStringLiteral("check-") + themes.first() + QStringLiteral(".txt")));
    if (report.open(QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&report);
        out << "figures: shots " << ran << ", windows " << run.windows << ", texts " << run.texts << ", excepted "
            << run.excepted << ", low contrast " << run.contrast << ", outside the screen " << run.offScreen
            << ", clipped " << run.clipped << ", unreadable " << run.unreadable << ", tab stops " << run.tabStops
            << ", focus " << run.focus << ", unsettled " << run.unsettled << ", known open " << run.knownOpen;
        if (run.contrast > 0)
            out << ", lowest " << QString::number(run.lowestRatio, 'f', 2) << ":1 (" << run.lowestWhat << ")";
        if (reader)
            out << ", accessibility walks " << reader->walks() << " (" << reader->nodes() << " nodes)";
        out << '\n';
    }
    QTextStream(stdout) << "check " << themes.first() << ": windows " << run.windows << ", texts " << run.texts
                        << ", findings " << found << '\n';
    return found == 0 ? 0 : 3;
}
