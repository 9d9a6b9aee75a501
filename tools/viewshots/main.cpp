// Saves a screenshot of each registered view in a light and a dark palette:
//   xvfb-run -a build/tools/viewshots/vantrel-viewshots [--out folder] [shot ...]
// (default folder /tmp/vantrel-viewshots). HOME and the XDG folders point at a temporary
// folder first, so no shot touches the user's own state.
#include "ViewShots.h"

#include "TextContrast.h"
#include "Vantrel/Platform/PlatformInstances.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#include <map>

namespace vantrel::viewshots {

namespace {

std::map<QString, ShotFunction> &shots()
{
    static std::map<QString, ShotFunction> table;
    return table;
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
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void ShotContext::settle(int ms)
{
    waitFor([] { return false; }, ms);
}

void ShotContext::save(QWidget *widget, const QString &name)
{
    widget->show();
    widget->raise();
    settle(300);
    const QString path = QDir(m_folder).filePath(name + QLatin1Char('-') + m_theme + QStringLiteral(".png"));
    if (widget->grab().save(path))
        QTextStream(stdout) << path << '\n';
    else
        QTextStream(stderr) << "could not save " << path << '\n';
    reportContrast(widget, name);
}

void ShotContext::reportContrast(QWidget *widget, const QString &name) const
{
    // Text a reader would struggle with, listed beside the shots so none is missed among them.
    const QList<test::ContrastFinding> findings = test::lowContrastText(widget->window());
    if (findings.isEmpty())
        return;
    QFile report(QDir(m_folder).filePath(QStringLiteral("contrast-") + m_theme + QStringLiteral(".txt")));
    if (!report.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream(&report) << name << ":\n" << test::describe(findings);
}

void ShotContext::saveFromScreen(QWidget *widget, const QString &name, int settleMs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        save(widget, name);
        return;
    }
    widget->show();
    widget->raise();
    widget->activateWindow();
    settle(settleMs);
    const QString path = QDir(m_folder).filePath(name + QLatin1Char('-') + m_theme + QStringLiteral(".png"));
    QScreen *screen = widget->screen();
    const QPixmap pixels = screen ? screen->grabWindow(widget->window()->winId()) : QPixmap();
    if (!pixels.isNull() && pixels.save(path))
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

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // As the app does: its additions over the style.
    vantrel::AppControlsStyle::install();
    // What the app's composition root makes: the views reach them.
    const vantrel::PlatformInstances platform;

    QString folder = QStringLiteral("/tmp/vantrel-viewshots");
    QStringList wanted;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            folder = args[++i];
        else
            wanted << args[i];
    }
    QDir().mkpath(folder);
    for (const char *theme : { "light", "dark" })
        QFile::remove(QDir(folder).filePath(QStringLiteral("contrast-%1.txt").arg(QLatin1String(theme))));

    const QPalette light = QApplication::style()->standardPalette();
    int ran = 0;
    for (const auto &[name, function] : shots()) {
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        for (const QString &theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
            QApplication::setPalette(theme == QLatin1String("dark") ? darkPalette() : light);
            ShotContext context(folder, theme);
            function(context);
            ShotContext::settle(50);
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
    return 0;
}
