#include "Vantrel/Platform/DesktopUrlOpener.h"

#include "Vantrel/Platform/SystemPrograms.h"

#include <QPointer>
#include <QProcess>

#include <memory>

namespace vantrel::DesktopUrlOpener {

namespace {

// "%s" becomes the address and "%%" a "%"; anything else stays as written.
QString substitute(const QString &word, const QString &address, bool *substituted)
{
    QString result;
    result.reserve(word.size() + address.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word.at(i) == QLatin1Char('%') && i + 1 < word.size()) {
            const QChar next = word.at(i + 1);
            if (next == QLatin1Char('s')) {
                result += address;
                *substituted = true;
                ++i;
                continue;
            }
            if (next == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        result += word.at(i);
    }
    return result;
}

struct Attempts
{
    QList<Command> commands;
    qsizetype next = 0;
    QPointer<QObject> receiver;
    std::function<void()> failedLater;
};

void tryNext(const std::shared_ptr<Attempts> &attempts)
{
    if (attempts->next >= attempts->commands.size()) {
        if (attempts->receiver && attempts->failedLater)
            attempts->failedLater();
        return;
    }
    const Command &command = attempts->commands.at(attempts->next++);
    // The process has no parent: it lives until the opener ends (a browser started in the
    // foreground keeps it running, which is fine), then goes.
    auto *process = new QProcess;
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, attempts](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        tryNext(attempts);
    });
    QObject::connect(
        process, &QProcess::finished, process, [process, attempts](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status != QProcess::NormalExit || exitCode != 0)
                tryNext(attempts);
        });
    process->start();
}

} // namespace

QList<Command> browserCommands(const QString &browserVariable, const QString &address)
{
    QList<Command> commands;
    for (const QString &entry : browserVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QStringList words = QProcess::splitCommand(entry);
        if (words.isEmpty())
            continue;
        bool substituted = false;
        Command command;
        command.program = substitute(words.constFirst(), address, &substituted);
        for (qsizetype i = 1; i < words.size(); ++i)
            command.arguments << substitute(words.at(i), address, &substituted);
        if (!substituted)
            command.arguments << address;
        if (!command.program.isEmpty())
            commands << command;
    }
    return commands;
}

Lookup Lookup::system()
{
    return { [](const QString &name) { return SystemPrograms::find(name); },
        [] { return qEnvironmentVariable("BROWSER"); } };
}

QList<Command> commandsFor(const QUrl &url, const Lookup &lookup)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    if (const auto xdgOpen = lookup.findProgram(QStringLiteral("xdg-open")))
        return { { *xdgOpen, { address } } };
    if (const auto gio = lookup.findProgram(QStringLiteral("gio")))
        return { { *gio, { QStringLiteral("open"), address } } };
    // Never Qt's own opener, which would name the address in a warning when it finds no browser.
    return browserCommands(lookup.browserVariable(), address);
}

bool open(const QUrl &url, QObject *context, std::function<void()> failedLater, const Lookup &lookup)
{
    if (!url.isValid())
        return false;
    return run(commandsFor(url, lookup), context, std::move(failedLater));
}

bool run(QList<Command> commands, QObject *context, std::function<void()> failedLater)
{
    if (commands.isEmpty())
        return false;
    auto attempts = std::make_shared<Attempts>();
    attempts->commands = std::move(commands);
    attempts->receiver = context;
    attempts->failedLater = std::move(failedLater);
    tryNext(attempts);
    return true;
}

} // namespace vantrel::DesktopUrlOpener
