#include "Vantrel/Platform/DesktopUrlOpener.h"

#include "Vantrel/Platform/SystemPrograms.h"

#include <QPointer>
#include <QProcess>

namespace vantrel::DesktopUrlOpener {

bool open(const QUrl &url, QObject *context, std::function<void()> failedLater, const QString &program)
{
    if (!url.isValid())
        return false;
    QString opener = program;
    QStringList arguments { url.toString(QUrl::FullyEncoded) };
    if (opener.isEmpty()) {
        if (const auto xdgOpen = SystemPrograms::find(QStringLiteral("xdg-open"))) {
            opener = *xdgOpen;
        } else if (const auto gio = SystemPrograms::find(QStringLiteral("gio"))) {
            opener = *gio;
            arguments.prepend(QStringLiteral("open"));
        } else {
            // Qt's own opener would name the address in a warning when it finds no browser.
            return false;
        }
    }

    // The process has no parent: it lives until the opener ends (a browser started in the
    // foreground keeps it running, which is fine), then goes.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QPointer<QObject> receiver(context);
    auto report = [receiver, failedLater] {
        if (receiver && failedLater)
            failedLater();
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        report();
        process->deleteLater();
    });
    QObject::connect(
        process, &QProcess::finished, process, [process, report](int exitCode, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || exitCode != 0)
                report();
            process->deleteLater();
        });
    process->start();
    return true;
}

} // namespace vantrel::DesktopUrlOpener
