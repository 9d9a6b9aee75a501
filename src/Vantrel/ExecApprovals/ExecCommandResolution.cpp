#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ToolContext.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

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

namespace {

// Characters that make a shell change a word before it runs it, or read it as something other
// than a command name: expansions, globs, brace expansion, grouping and subshells, redirections,
// comments, history and job references, fish's "^" redirection and zsh's "=cmd".
bool isShellSpecial(QChar c)
{
    static const QString specials = QStringLiteral("$`*?[]{}()<>|&;#!%^");
    return specials.contains(c) || c.category() == QChar::Other_Control;
}

// A word that reaches the program unchanged: what the analysis resolves is what runs. In shell
// text that excludes quotes and escapes as well (a quoted word may hide an expansion the
// tokeniser already removed); a leading "~" is the home folder there, expanded by the shell as
// here. Outside a shell nothing expands "~", so the word is refused rather than resolved as a
// home folder it is not. "=" is refused everywhere: a shell reads "NAME=..." as an assignment,
// and env(1), which starts every command, takes any first word holding "=" for one.
bool isPlainProgramWord(const QString &word, bool shellText)
{
    if (word.isEmpty() || word.startsWith(QLatin1Char('-')))
        return false;
    if (shellText && word == QStringLiteral("["))
        return true; // test(1): a lone bracket is no glob
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        // A backslash is a path separator to the resolution but not to execve(2), which
        // searches the path for a word without "/".
        if (c == QLatin1Char('=') || c == QLatin1Char('\\'))
            return false;
        if (c == QLatin1Char('~') && i == 0) {
            if (shellText && (word.size() == 1 || word.at(1) == QLatin1Char('/')))
                continue;
            return false; // another user's home folder, or no shell to expand it
        }
        if (!shellText)
            continue;
        if (isShellSpecial(c) || c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"'))
            return false;
    }
    return true;
}

// Shell words before the program (env and its options and assignments): quote removal is all
// that may happen to them, never an expansion that could add words or options.
bool isPlainPrefixWord(const QString &rawWord)
{
    return std::none_of(rawWord.cbegin(), rawWord.cend(), isShellSpecial);
}

// Names the shell runs itself rather than searching the path (or before it): a program of
// that name in an allowed folder says nothing about what they do. These run other commands,
// change the folder, variables, options or lookups that later commands depend on, or load
// code. The harmless ones that are also ordinary programs (echo, printf, test, [, true, false,
// pwd, kill) stay resolvable.
bool isShellBuiltinOrKeyword(const QString &name)
{
    static const QSet<QString> names = [] {
        const QStringList list = QStringLiteral(
            // POSIX shells and bash: builtins, then keywords
            ". : alias bg bind break builtin caller cd command compgen complete compopt continue declare dirs "
            "disown enable eval exec exit export fc fg getopts hash help history jobs let local logout mapfile "
            "popd pushd read readarray readonly return set shift shopt source suspend times trap type typeset "
            "ulimit umask unalias unset wait "
            "case coproc do done elif else esac fi for function if in select then time until while "
            // zsh and ksh
            "autoload emulate float foreach functions integer nameref nocorrect noglob print rehash repeat sched "
            "setopt unsetopt vared whence zmodload "
            // fish
            "and argparse begin emit end nextd not or prevd switch")
                                     .split(QLatin1Char(' '));
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    return names.contains(name);
}

// Whether `word` is the program the search path gives for its own name. The dispatchers that
// are looked through (env, and the shell of a wrapper) are never matched against the
// allowlist themselves, so they must be the system's own, not a look-alike in another folder.
bool isSearchPathProgram(const QString &word, const std::optional<ExecEnvironment> &env)
{
    const QString value = word;
    if (value != trimmed(value) || !isPlainProgramWord(value, false))
        return false;
    const QString name = value.section(QLatin1Char('/'), -1);
    const std::optional<QString> found
        = CommandResolver::findExecutable(ToolContext {}, name, ExecCommandResolution::searchPaths(env));
    if (!found)
        return false;
    if (!value.contains(QLatin1Char('/')))
        return true;
    if (!value.startsWith(QLatin1Char('/')))
        return false; // relative: another program in every other folder
    const QString canonical = QFileInfo(value).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(*found).canonicalFilePath();
}

// The argument list with its env layers removed, or nothing when a layer is one the analysis
// cannot follow (see isAnalysable and isSearchPathProgram) or there are more than four.
std::optional<QStringList> peelEnvLayers(const QStringList &command, const std::optional<ExecEnvironment> &env)
{
    QStringList current = command;
    for (int layer = 0;; ++layer) {
        if (current.isEmpty() || trimmed(current.first()).isEmpty())
            return current;
        if (ExecCommandToken::basenameLower(current.first()) != QStringLiteral("env"))
            return current;
        if (layer == 4 || !isSearchPathProgram(current.first(), env)
            || !ExecEnvInvocationUnwrapper::isAnalysable(current))
            return std::nullopt;
        const std::optional<QStringList> next = ExecEnvInvocationUnwrapper::unwrap(current);
        if (!next || next->isEmpty())
            return std::nullopt;
        current = *next;
    }
}

// The words of a segment as written (quotes and escapes kept), split where tokenizeShellWords
// splits.
QStringList rawShellWords(const QString &segment)
{
    const QString text = trimmed(segment);
    QStringList words;
    QString current;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    for (const QChar ch : text) {
        if (escaped) {
            escaped = false;
        } else if (ch == QLatin1Char('\\') && !inSingle) {
            escaped = true;
        } else if (ch == QLatin1Char('\'') && !inDouble) {
            inSingle = !inSingle;
        } else if (ch == QLatin1Char('"') && !inSingle) {
            inDouble = !inDouble;
        } else if (isWhite(ch) && !inSingle && !inDouble) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
            continue;
        }
        current.append(ch);
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

// Shell text the segment analysis may read at all. A shell splits words only at blanks, tabs
// and line feeds, so any other white space outside quotes would make the tokeniser's words
// differ from the shell's. Parentheses outside quotes start a subshell, arithmetic, an extended
// glob or, in fish, a command substitution, none of which the segments show.
bool isAnalysableShellText(const QString &text)
{
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (escaped) {
            escaped = false;
            continue;
        }
        if (ch == QLatin1Char('\\') && !inSingle) {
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
        if (inSingle || inDouble)
            continue;
        if (ch == QLatin1Char('(') || ch == QLatin1Char(')'))
            return false;
        const bool crBeforeLineFeed
            = ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n');
        if (ch.isSpace() && ch != QLatin1Char(' ') && ch != QLatin1Char('\t') && ch != QLatin1Char('\n')
            && !crBeforeLineFeed)
            return false;
    }
    return true;
}

// The program one segment of shell text runs, or nothing when the segment cannot be vouched
// for: everything in front of the program (env with its options and assignments) is free of
// expansions, and the program word itself is a plain path or a name the shell searches for.
std::optional<ExecCommandResolution> resolveShellSegment(
    const QString &segment, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env)
{
    const QStringList raw = rawShellWords(segment);
    QStringList words;
    words.reserve(raw.size());
    for (const QString &rawWord : raw) {
        const QStringList token = ExecCommandResolution::tokenizeShellWords(rawWord);
        words.append(token.isEmpty() ? QString() : token.first());
    }
    if (words.isEmpty())
        return std::nullopt;
    const std::optional<QStringList> program = peelEnvLayers(words, env);
    if (!program || program->isEmpty())
        return std::nullopt;
    const qsizetype at = words.size() - program->size();
    for (qsizetype i = 0; i < at; ++i) {
        if (!isPlainPrefixWord(raw.at(i)))
            return std::nullopt;
    }
    const QString &word = raw.at(at);
    if (!isPlainProgramWord(word, true))
        return std::nullopt;
    if (!word.contains(QLatin1Char('/'))) {
        if (isShellBuiltinOrKeyword(word))
            return std::nullopt;
        // bash's "printf -v NAME" assigns a variable, PATH included.
        if (word == QStringLiteral("printf") && at + 1 < words.size()
            && words.at(at + 1).startsWith(QStringLiteral("-v")))
            return std::nullopt;
    }
    return ExecCommandResolution::resolveExecutable(word, cwd, env);
}

} // namespace

QList<ExecCommandResolution> ExecCommandResolution::resolveForAllowlist(const QStringList &command,
    const std::optional<QString> &rawCommand, const std::optional<QString> &cwd,
    const std::optional<ExecEnvironment> &env)
{
    // Only what runs may be resolved: an env layer that moves, re-splits or re-routes the
    // command, or a look-alike env or shell, leaves nothing the allowlist could vouch for.
    const std::optional<QStringList> program = peelEnvLayers(command, env);
    if (!program || program->isEmpty() || trimmed(program->first()).isEmpty())
        return {};
    const std::optional<QString> raw = ExecApprovalHelpers::nonBlank(rawCommand);
    const ExecShellWrapperParser::ParsedShellWrapper wrapper = ExecShellWrapperParser::extract(command, raw, 0);
    // The words read here (env's, the program, a shell's flag) reach env and the shell as they
    // are: white space around one, which the parsers trim, makes it another option, program or
    // script name.
    const qsizetype interpreted = command.size() - program->size() + (wrapper.isWrapper ? 2 : 1);
    for (qsizetype i = 0; i < std::min(interpreted, command.size()); ++i) {
        if (command.at(i) != trimmed(command.at(i)))
            return {};
    }
    if (!wrapper.isWrapper) {
        // Run without a shell (through env --), so the word is taken literally. The raw text
        // names it for display; when it names another word, the two disagree about what runs.
        const QString word = program->first();
        if (raw && parseFirstToken(*raw) != command.first())
            return {};
        if (!isPlainProgramWord(word, false))
            return {};
        return { resolveExecutable(word, cwd, env) };
    }
    // The shell itself is never matched: only a POSIX shell that the search path gives is read
    // with these rules (cmd and PowerShell quote, escape and substitute differently).
    // Its flag is compared exactly: "-C" is no "-c" to a shell, and the text would then be the
    // name of a script file.
    static const QStringList inlineFlags { QStringLiteral("-c"), QStringLiteral("-lc"), QStringLiteral("--command") };
    if (ExecShellWrapperParser::kindOf(ExecCommandToken::basenameLower(program->first()))
            != ExecShellWrapperParser::Kind::posix
        || !isSearchPathProgram(program->first(), env) || program->size() < 2 || !inlineFlags.contains(program->at(1)))
        return {};
    if (!wrapper.command || !isAnalysableShellText(*wrapper.command))
        return {};
    const std::optional<QStringList> segments = splitShellCommandChain(*wrapper.command);
    if (!segments)
        return {};
    QList<ExecCommandResolution> resolutions;
    for (const QString &segment : *segments) {
        const std::optional<ExecCommandResolution> resolution = resolveShellSegment(segment, cwd, env);
        if (!resolution)
            return {};
        resolutions.append(*resolution);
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
