#pragma once
// The tools of the tests over a PulseAudio daemon of their own, checked in one place so that
// every such suite treats a missing one alike (VANTREL_MISSING_TOOL: a skip here, a failure in
// CI). A daemon that is installed but does not start is a failure everywhere.

#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vantrel::test {

enum class PulseAudioUse {
    daemon, // the daemon alone
    daemonAndUtilities, // and parec/pactl, to load modules or listen to the sink
};

// What is missing, named for the message; empty when everything is there.
inline QString missingPulseAudioTools(PulseAudioUse use)
{
    QStringList tools { QStringLiteral("pulseaudio") };
    if (use == PulseAudioUse::daemonAndUtilities)
        tools << QStringLiteral("parec") << QStringLiteral("pactl");
    QStringList missing;
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (missing.isEmpty())
        return {};
    return missing.join(QStringLiteral(", ")) + QStringLiteral(" not installed (pulseaudio, pulseaudio-utils)");
}

} // namespace vantrel::test
