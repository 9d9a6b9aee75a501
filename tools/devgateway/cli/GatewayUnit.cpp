#include "GatewayUnit.h"

#include "Vantrel/Platform/SystemdUnitWords.h"

namespace vantrel::devtool {

QByteArray GatewayUnit::render() const
{
    QStringList exec;
    for (const QString &word : execStart)
        exec << SystemdUnitWords::quote(word, true);
    QString text;
    text += QStringLiteral("[Unit]\nDescription=") + description + QStringLiteral("\nAfter=network.target\n\n");
    text += QStringLiteral("[Service]\nType=simple\nExecStart=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        text += QStringLiteral("Environment=")
            + SystemdUnitWords::quote(it.key() + QLatin1Char('=') + it.value(), false) + QLatin1Char('\n');
    if (!standardOutput.isEmpty())
        text += QStringLiteral("StandardOutput=append:") + standardOutput + QLatin1Char('\n');
    if (!standardError.isEmpty())
        text += QStringLiteral("StandardError=append:") + standardError + QLatin1Char('\n');
    text += QStringLiteral("Restart=on-failure\nRestartSec=2\n\n[Install]\nWantedBy=default.target\n");
    return text.toUtf8();
}

std::optional<GatewayUnit> GatewayUnit::parse(const QByteArray &bytes)
{
    GatewayUnit unit;
    bool sawExec = false;
    for (const QString &raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('[')) || eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("Description")) {
            unit.description = value;
        } else if (key == QLatin1String("ExecStart")) {
            const auto words = SystemdUnitWords::split(value, true);
            if (!words || words->isEmpty())
                return std::nullopt;
            unit.execStart = *words;
            sawExec = true;
        } else if (key == QLatin1String("Environment")) {
            const auto words = SystemdUnitWords::split(value, false);
            if (!words)
                return std::nullopt;
            for (const QString &assignment : *words) {
                const qsizetype at = assignment.indexOf(QLatin1Char('='));
                if (at > 0)
                    unit.environment.insert(assignment.left(at), assignment.mid(at + 1));
            }
        } else if (key == QLatin1String("StandardOutput") && value.startsWith(QLatin1String("append:"))) {
            unit.standardOutput = value.mid(7);
        } else if (key == QLatin1String("StandardError") && value.startsWith(QLatin1String("append:"))) {
            unit.standardError = value.mid(7);
        }
    }
    if (!sawExec)
        return std::nullopt;
    return unit;
}

} // namespace vantrel::devtool
