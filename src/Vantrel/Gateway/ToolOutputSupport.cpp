#include "Vantrel/Gateway/ToolOutputSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vantrel {

std::optional<std::pair<QString, QJsonObject>> ToolOutput::extract(const QString &output)
{
    const QString trimmed = output.trimmed();
    const qsizetype start = trimmed.indexOf(QLatin1Char('{'));
    if (start < 0)
        return std::nullopt;
    const qsizetype end = trimmed.lastIndexOf(QLatin1Char('}'));
    if (end < start)
        return std::nullopt;
    const QString text = trimmed.mid(start, end - start + 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return std::make_pair(text, document.object());
}

std::optional<QString> ToolOutput::summarizeLastLine(const QString &text, int maxLength)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(lineBreaks);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).simplified();
        if (line.isEmpty())
            continue;
        if (maxLength > 0 && line.size() > maxLength)
            return line.left(maxLength - 1) + QChar(0x2026);
        return line;
    }
    return std::nullopt;
}

QString ToolOutput::logDir(const QProcessEnvironment &environment, const QString &home)
{
    const QString fromEnv = environment.value(QStringLiteral("VANTREL_LOG_DIR")).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString state = environment.value(QStringLiteral("XDG_STATE_HOME"));
    if (state.isEmpty())
        state = QDir(home).filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("Vantrel/logs"));
}

QString ToolOutput::logDir()
{
    return logDir(QProcessEnvironment::systemEnvironment(), QDir::homePath());
}

void ToolOutput::ensureLogDirExists(const QString &folder)
{
    QDir().mkpath(folder);
}

} // namespace vantrel
