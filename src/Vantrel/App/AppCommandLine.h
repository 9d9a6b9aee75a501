#pragma once
// The app's command line, read before anything of the app starts: "--help" and "--version"
// print and end the process, and an option the app does not know ends it with a usage error.
// Links ("vantrel:…", which the desktop entry passes) and other words that are not options are
// left for the app: the single-instance socket forwards them and the delegate reads them.
//
// main() reads the command line twice: once before the QApplication exists, acting only on
// "--help" and "--version" (which must work without a display), and once after Qt has taken its
// own options (-platform, -style, …) out of the arguments, where an unknown option is an error.
// Pure; the printing is main()'s.

#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel::AppCommandLine {

enum class Action { run, help, version, unknownOption };

struct Reading
{
    Action action = Action::run;
    QString option; // the unknown option, for unknownOption

    bool operator==(const Reading &) const = default;
};

struct Option
{
    QStringList spellings; // "-h", "--help"
    QString help;
};

// Every option the app acts on, in the order the help lists them.
const QList<Option> &options();

// `arguments` without the program name. The first of "--help", "-h" and "--version" wins over
// everything else; then the first argument that starts with "-" and is not an option of the app
// is unknown.
Reading read(const QStringList &arguments);

QString helpText();
QString versionText(const QString &version);
// The two lines a usage error prints, naming the option and where help is.
QString unknownOptionText(const QString &option);

// The exit status of a usage error (as getopt-style programs use).
inline constexpr int usageErrorStatus = 2;

} // namespace vantrel::AppCommandLine
