#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ToolContext.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vantrel {

using ExecApprovalHelpers::trimmed;

namespace {

bool isWhite(QChar c)
{
    return c.isSpace();
}

// The next character after i, skipping backslash-newline continuations; a null character at
// the end (no delimiter or rule character is null).
QChar nextSignificant(const QString &text, qsizetype i)
{
    qsizetype j = i + 1;
    while (j < text.size()) {
        if (text.at(j) == QLatin1Char('\\') && j + 1 < text.size() && text.at(j + 1) == QLatin1Char('\n')) {
            j += 2;
            continue;
        }
        return text.at(j);
    }
    return QChar();
}

bool failClosed(QChar ch, bool doubleQuoted, QChar next)
{
    if (ch == QLatin1Char('`'))
        return true;
    if (ch == QLatin1Char('$') && next == QLatin1Char('('))
        return true;
    if (!doubleQuoted && (ch == QLatin1Char('<') || ch == QLatin1Char('>')) && next == QLatin1Char('('))
        return true;
    return false;
}

std::optional<int> chainDelimiterStep(QChar ch, QChar prev, QChar next)
{
    if (ch == QLatin1Char(';') || ch == QLatin1Char('\n'))
        return 1;
    if (ch == QLatin1Char('&')) {
        if (next == QLatin1Char('&'))
            return 2;
        if (next == QLatin1Char('>') || prev == QLatin1Char('>'))
            return std::nullopt;
        return 1;
    }
    if (ch == QLatin1Char('|')) {
        if (next == QLatin1Char('|') || next == QLatin1Char('&'))
            return 2;
        return 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<QStringList> ExecCommandResolution::splitShellCommandChain(const QString &input)
{
    const QString text = trimmed(input);
    if (text.isEmpty())
        return std::nullopt;
    QStringList segments;
    QString current;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    auto appendCurrent = [&]() {
        const QString segment = trimmed(current);
        if (segment.isEmpty())
            return false;
        segments.append(segment);
        current.clear();
        return true;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar ch = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        const QChar prev = i > 0 ? text.at(i - 1) : QChar();
        if (escaped) {
            if (ch != QLatin1Char('\n'))
                current.append(ch);
            escaped = false;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('\\') && !inSingle) {
            if (next == QLatin1Char('\n')) {
                i += 2;
                continue;
            }
            current.append(ch);
            escaped = true;
            ++i;
            continue;
        }
        if (ch == QLatin1Char('\'') && !inDouble) {
            inSingle = !inSingle;
            current.append(ch);
            ++i;
            continue;
        }
        if (ch == QLatin1Char('"') && !inSingle) {
            inDouble = !inDouble;
            current.append(ch);
            ++i;
            continue;
        }
        if (!inSingle && failClosed(ch, inDouble, nextSignificant(text, i)))
            return std::nullopt;
        if (!inSingle && !inDouble) {
            if (const std::optional<int> step = chainDelimiterStep(ch, prev, next)) {
                if (!appendCurrent())
                    return std::nullopt;
                i += *step;
                continue;
            }
        }
        current.append(ch);
        ++i;
    }
    if (escaped || inSingle || inDouble)
        return std::nullopt;
    if (!appendCurrent())
        return std::nullopt;
    return segments;
}

QStringList ExecCommandResolution::tokenizeShellWords(const QString &segment)
{
    const QString text = trimmed(segment);
    QStringList words;
    if (text.isEmpty())
        return words;
    QString current;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (escaped) {
            current.append(ch);
            escaped = false;
            continue;
        }
        if (ch == QLatin1Char('\\') && !inSingle) {
            if (i + 1 == text.size())
                current.append(ch);
            else
                escaped = true;
            continue;
        }
        if (ch == QLatin1Char('\'') && !inDouble) {
            inSingle = !inSingle;
            continue;
        }
        if (ch == QLatin1Char('"') && !inSingle) {
            inDouble = !inDouble;
            continue;
        }
        if (isWhite(ch) && !inSingle && !inDouble) {
            if (!current.isEmpty()) {
                words.append(current);
                current.clear();
            }
            continue;
        }
        current.append(ch);
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

std::optional<QString> ExecCommandResolution::parseFirstToken(const QString &input)
{
    const QString text = trimmed(input);
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.at(0);
    if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
        const qsizetype end = text.indexOf(first, 1);
        return end < 0 ? text.mid(1) : text.mid(1, end - 1);
    }
    qsizetype end = 0;
    while (end < text.size() && !isWhite(text.at(end)))
        ++end;
    return text.left(end);
}

QStringList ExecCommandResolution::searchPaths(const std::optional<ExecEnvironment> &env)
{
    if (env) {
        const QString path = env->value(QStringLiteral("PATH"));
        if (!path.isEmpty())
            return path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    return CommandResolver::preferredPaths(ToolContext::current());
}

QString ExecCommandResolution::cleanExecutablePath(const QString &path)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList pieces = path.split(QLatin1Char('/'));
    QStringList kept;
    bool hasParent = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        if (piece == QStringLiteral("."))
            continue;
        if (piece.isEmpty() && i > 0 && i + 1 < pieces.size())
            continue; // "a//b"
        if (piece == QStringLiteral(".."))
            hasParent = true;
        kept.append(piece);
    }
    QString cleaned = kept.join(QLatin1Char('/'));
    if (absolute && !cleaned.startsWith(QLatin1Char('/')))
        cleaned.prepend(QLatin1Char('/'));
    if (!hasParent)
        return cleaned;
    // ".." must not let a pattern for one folder admit a program of another: only the real
    // location counts. Without one the path keeps its "..", which no pattern matches.
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical;
}

ExecCommandResolution ExecCommandResolution::resolveExecutable(
    const QString &word, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env)
{
    ExecCommandResolution resolution;
    resolution.rawExecutable = word.startsWith(QLatin1Char('~')) ? ExecApprovalHelpers::expandTilde(word) : word;
    resolution.cwd = cwd;
    const QString raw = resolution.rawExecutable;
    if (!raw.contains(QLatin1Char('/')) && !raw.contains(QLatin1Char('\\'))) {
        if (!raw.isEmpty())
            resolution.resolvedPath = CommandResolver::findExecutable(ToolContext {}, raw, searchPaths(env));
    } else if (raw.startsWith(QLatin1Char('/'))) {
        resolution.resolvedPath = cleanExecutablePath(raw);
    } else {
        const QString base = trimmed(cwd.value_or(QString()));
        const QString folder = base.isEmpty() ? QDir::currentPath() : base;
        resolution.resolvedPath = cleanExecutablePath(folder + QLatin1Char('/') + raw);
    }
    if (resolution.resolvedPath) {
        const QString &path = *resolution.resolvedPath;
        const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        resolution.executableName = pieces.isEmpty() ? path : pieces.last();
    } else {
        resolution.executableName = raw;
    }
    return resolution;
}

std::optional<ExecCommandResolution> ExecCommandResolution::resolve(
    const QStringList &command, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env)
{
    const QStringList unwrapped = ExecEnvInvocationUnwrapper::unwrapDispatchWrappersForResolution(command);
    if (unwrapped.isEmpty())
        return std::nullopt;
    const QString first = trimmed(unwrapped.first());
    if (first.isEmpty())
        return std::nullopt;
    return resolveExecutable(first, cwd, env);
}

QList<ExecCommandResolution> ExecCommandResolution::resolveForAllowlist(const QStringList &command,
    const std::optional<QString> &rawCommand, const std::optional<QString> &cwd,
    const std::optional<ExecEnvironment> &env)
{
    const std::optional<QString> raw = ExecApprovalHelpers::nonBlank(rawCommand);
    const ExecShellWrapperParser::ParsedShellWrapper wrapper = ExecShellWrapperParser::extract(command, raw, 0);
    if (!wrapper.isWrapper) {
        if (raw) {
            if (const std::optional<QString> word = parseFirstToken(*raw))
                return { resolveExecutable(*word, cwd, env) };
        }
        if (const std::optional<ExecCommandResolution> one = resolve(command, cwd, env))
            return { *one };
        return {};
    }
    if (!wrapper.command)
        return {};
    const std::optional<QStringList> segments = splitShellCommandChain(*wrapper.command);
    if (!segments)
        return {};
    QList<ExecCommandResolution> resolutions;
    for (const QString &segment : *segments) {
        const QStringList words = tokenizeShellWords(segment);
        if (words.isEmpty())
            return {};
        const QStringList unwrapped = ExecEnvInvocationUnwrapper::unwrapDispatchWrappersForResolution(words);
        if (unwrapped.isEmpty())
            return {};
        const QString first = trimmed(unwrapped.first());
        if (first.isEmpty())
            return {};
        resolutions.append(resolveExecutable(first, cwd, env));
    }
    return resolutions;
}

namespace ExecCommandFormatter {

QString displayString(const QStringList &argv)
{
    QStringList pieces;
    pieces.reserve(argv.size());
    for (const QString &arg : argv) {
        const QString value = trimmed(arg);
        if (value.isEmpty()) {
            pieces.append(QStringLiteral("\"\""));
            continue;
        }
        const bool needsQuotes = value.contains(QLatin1Char('"'))
            || std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSpace(); });
        if (!needsQuotes) {
            pieces.append(value);
            continue;
        }
        QString escaped = value;
        escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        pieces.append(QLatin1Char('"') + escaped + QLatin1Char('"'));
    }
    return pieces.join(QLatin1Char(' '));
}

} // namespace ExecCommandFormatter

} // namespace vantrel
