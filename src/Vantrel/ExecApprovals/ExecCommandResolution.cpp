#include "Vantrel/ExecApprovals/ExecCommandResolution.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/ExecApprovals/ExecCommandResolutionPaths.h"
#include "Vantrel/ExecApprovals/ExecShellGrammar.h"
#include "Vantrel/ExecApprovals/ExecShellWrapper.h"
#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"
#include "Vantrel/Gateway/ShellExecutor.h"
#include "Vantrel/Support/KernelPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>

namespace vantrel {

using ExecApprovalHelpers::trimmed;

namespace {

// The programs analysis looks through instead of matching them: the env(1) the runner starts
// every command with, and the system's dash and bash. Known by their canonical paths, so a
// link to one under another name counts as it and a look-alike of the same name does not.
struct SystemPrograms
{
    QString env;
    QString dash;
    QString bash;
};

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString firstCanonical(std::initializer_list<const char *> paths)
{
    for (const char *path : paths) {
        const QString found = canonical(QString::fromLatin1(path));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

const SystemPrograms &systemPrograms()
{
    static const SystemPrograms programs { canonical(ShellExecutor::childSpec({}, {}, {}, true).program),
        firstCanonical({ "/usr/bin/dash", "/bin/dash" }), firstCanonical({ "/usr/bin/bash", "/bin/bash" }) };
    return programs;
}

bool isProgram(const std::optional<QString> &path, const QString &known)
{
    return path && !known.isEmpty() && canonical(*path) == known;
}

bool isSystemEnv(const std::optional<QString> &path)
{
    return isProgram(path, systemPrograms().env);
}

bool isSystemShell(const std::optional<QString> &path)
{
    return isProgram(path, systemPrograms().dash) || isProgram(path, systemPrograms().bash);
}

// Every builtin and reserved word of dash and bash: a shell runs these itself whatever file of
// that name lies on the path, and they run other commands, change the folder, variables,
// options or lookups that later commands depend on, or load code.
bool isShellBuiltinOrKeyword(const QString &name)
{
    static const QSet<QString> names = [] {
        const QStringList list = QStringLiteral(
            ". : [ alias bg bind break builtin caller cd chdir command compgen complete compopt continue declare "
            "dirs disown echo enable eval exec exit export false fc fg getopts hash help history jobs kill let "
            "local logout mapfile popd printf pushd pwd read readarray readonly return set shift shopt source "
            "suspend test times trap true type typeset ulimit umask unalias unset wait "
            "! [[ ]] { } case coproc do done elif else esac fi for function if in select then time until while")
                                     .split(QLatin1Char(' '));
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    return names.contains(name);
}

// The builtins that change nothing a later command depends on, as harmless as the programs of
// the same name that the allowlist vouches for.
bool isHarmlessBuiltin(const QString &name)
{
    static const QSet<QString> names { QStringLiteral("echo"), QStringLiteral("printf"), QStringLiteral("test"),
        QStringLiteral("["), QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("pwd"),
        QStringLiteral("kill") };
    return names.contains(name);
}

// A word of shell text as the shell hands it on: literal after quote removal, a tilde-prefix
// replaced as both shells replace it. Nothing for an expansion, a pattern, or a tilde the
// analysis does not follow.
std::optional<QString> wordAsRun(const ExecShellGrammar::Word &word, const ExecEnvironment &shellEnv)
{
    if (!word.literal() || word.otherTilde)
        return std::nullopt;
    if (!word.tildeUser)
        return word.value;
    const std::optional<QString> home = ExecCommandPaths::tildeHome(*word.tildeUser, shellEnv);
    if (!home)
        return std::nullopt;
    return *home + word.value.mid(1 + word.tildeUser->size());
}

// bash's printf assigns a variable with "-v" (BASH_CMDS[name] among them, which re-routes a
// later bare name), and its test evaluates an array subscript, command substitutions included,
// with "-v" and "-R". Their arguments must be literal, so that no expansion or file name
// turns into those options.
bool harmlessBuiltinArgumentsAreSafe(
    const QString &name, const QList<ExecShellGrammar::Word> &words, const ExecEnvironment &shellEnv)
{
    if (name != QStringLiteral("printf") && name != QStringLiteral("test") && name != QStringLiteral("["))
        return true;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const std::optional<QString> value = wordAsRun(words.at(i), shellEnv);
        if (!value)
            return false;
        if (name == QStringLiteral("printf") ? value->startsWith(QStringLiteral("-v"))
                                             : (*value == QStringLiteral("-v") || *value == QStringLiteral("-R")))
            return false;
    }
    return true;
}

// A shell by its real location or by its name, the system's or another: every one of them
// takes command text through its options.
bool isAnyShell(const ExecCommandResolution &resolution)
{
    if (isSystemShell(resolution.resolvedPath))
        return true;
    const QString path = resolution.resolvedPath.value_or(resolution.rawExecutable);
    const QString real = canonical(path);
    for (const QString &name : { path, real }) {
        if (!name.isEmpty() && ExecShellWrapperParser::kindOf(ExecCommandToken::basenameLower(name)))
            return true;
    }
    return false;
}

// The script file a shell is given as its first argument, the only way to start one outside
// the "-c" wrapper that the analysis reads: `word` as the shell gets it (none when the text
// decides it only when it runs), no option, and an existing regular file where the kernel
// finds it from `folder`. A file in /dev or /proc, a pipe, a FIFO or a socket is no script but
// something the text can fill. Resolved like a program, so that the allowlist must cover it.
// Without arguments a shell would read commands from its input.
std::optional<ExecCommandResolution> scriptFile(
    const std::optional<QString> &word, const QString &folder, const std::optional<QString> &cwd)
{
    if (!word || word->isEmpty() || *word != trimmed(*word) || word->startsWith(QLatin1Char('-'))
        || word->startsWith(QLatin1Char('+')))
        return std::nullopt;
    if (!KernelPaths::isRegularFile(KernelPaths::walk(*word, folder)))
        return std::nullopt;
    ExecCommandResolution resolution;
    resolution.rawExecutable = *word;
    resolution.resolvedPath = ExecCommandResolution::cleanExecutablePath(
        word->startsWith(QLatin1Char('/')) ? *word : folder + QLatin1Char('/') + *word);
    resolution.executableName = resolution.resolvedPath->section(QLatin1Char('/'), -1);
    resolution.cwd = cwd;
    return resolution;
}

// Bytes the runner would hand on differently from the text analysed: a NUL ends a C string,
// a lone surrogate has no UTF-8 form.
bool passesUnchanged(const QString &text)
{
    return !text.contains(QChar(0)) && QStringView(text).isValidUtf16();
}

bool hasControlCharacter(const QString &word)
{
    return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A program word of an argument list, which env(1) receives after "--": no white space around
// it (env would look up another name), no "=" (env takes the word for an assignment), no
// leading "-", no backslash (a path separator to the resolution but not to execve), no "~"
// (nothing expands it), no control character.
bool isDirectProgramWord(const QString &word)
{
    if (word.isEmpty() || word != trimmed(word) || word.startsWith(QLatin1Char('-')) || hasControlCharacter(word))
        return false;
    return !word.contains(QLatin1Char('=')) && !word.contains(QLatin1Char('\\')) && !word.startsWith(QLatin1Char('~'));
}

// A program word in shell text: plain characters only, after a tilde-prefix; "[" on its own
// (test), which is no pattern.
bool isShellProgramWord(const ExecShellGrammar::Word &word)
{
    if (!word.plain() || word.otherTilde)
        return false;
    if (word.value == QStringLiteral("["))
        return true;
    const QString rest = word.tildeUser ? word.value.mid(1 + word.tildeUser->size()) : word.value;
    if ((!word.tildeUser && rest.isEmpty()) || rest.startsWith(QLatin1Char('-')))
        return false;
    const QList<uint> points = rest.toUcs4();
    return std::all_of(
        points.cbegin(), points.cend(), [](uint c) { return ExecShellGrammar::isProgramWordCharacter(c); });
}

// The first executable file `name` in `folders`, as the child's search finds it; `readsDevice`
// is set when that file is a link into /dev or /proc (a link to "/dev/stdin" is whatever the
// process's input is, and this process's is not the child's).
std::optional<QString> findOnPath(const QString &name, const QStringList &folders, bool &readsDevice)
{
    for (const QString &folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            readsDevice = KernelPaths::walk(candidate, folder).throughDevOrProc;
            return ExecCommandResolution::cleanExecutablePath(candidate);
        }
    }
    return std::nullopt;
}

// Where `word` leads in `folder` with `env`, or nothing when a bare name cannot be searched
// for the way the child will search it.
std::optional<ExecCommandResolution> locate(
    const QString &word, const ExecEnvironment &env, const QString &folder, const std::optional<QString> &cwd)
{
    ExecCommandResolution resolution;
    resolution.rawExecutable = word;
    resolution.cwd = cwd;
    if (!word.contains(QLatin1Char('/'))) {
        const std::optional<QStringList> folders = ExecCommandResolution::searchPaths(env);
        if (!folders)
            return std::nullopt;
        bool readsDevice = false;
        resolution.resolvedPath = findOnPath(word, *folders, readsDevice);
        if (readsDevice)
            return std::nullopt;
    } else {
        // What runs from /dev or /proc is a descriptor's content ("/dev/fd/3" after "3<file").
        if (KernelPaths::walk(word, folder).throughDevOrProc)
            return std::nullopt;
        resolution.resolvedPath = ExecCommandResolution::cleanExecutablePath(
            word.startsWith(QLatin1Char('/')) ? word : folder + QLatin1Char('/') + word);
    }
    resolution.executableName = resolution.resolvedPath ? resolution.resolvedPath->section(QLatin1Char('/'), -1) : word;
    return resolution;
}

// The program a command's words run once the system env's layers in front are taken off, with
// the environment it gets, or nothing when a layer does something the analysis does not
// follow. `locateAt` vouches for the word at an index and resolves it with an environment.
struct Peeled
{
    qsizetype program = 0;
    ExecCommandResolution resolution;
    ExecEnvironment env;
    QStringList assigned;
};

using Locator = std::function<std::optional<ExecCommandResolution>(qsizetype, const ExecEnvironment &)>;

// GNU env's arguments from `i` on, applied to `peeled.env`: -i, -0, -u NAME (also attached,
// and --unset), "--", then "-" (also -i), then assignments of plain names the override rules
// let through. The index of the program, or nothing.
std::optional<qsizetype> applyEnvArguments(
    const QStringList &words, const std::function<bool(qsizetype)> &isLiteral, qsizetype i, Peeled &peeled)
{
    auto unset = [&](const QString &name) {
        if (name.isEmpty())
            return false;
        peeled.env.remove(name);
        return true;
    };
    for (; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (!isLiteral(i))
            return std::nullopt;
        if (word == QStringLiteral("--")) {
            ++i;
            break;
        }
        if (word == QStringLiteral("-") || !word.startsWith(QLatin1Char('-')))
            break;
        if (word == QStringLiteral("-i") || word == QStringLiteral("--ignore-environment")) {
            peeled.env.clear();
        } else if (word == QStringLiteral("-0") || word == QStringLiteral("--null")) {
            continue;
        } else if (word == QStringLiteral("-u") || word == QStringLiteral("--unset")) {
            if (i + 1 >= words.size() || !isLiteral(i + 1) || !unset(words.at(i + 1)))
                return std::nullopt;
            ++i;
        } else if (word.startsWith(QStringLiteral("--unset="))) {
            if (!unset(word.mid(8)))
                return std::nullopt;
        } else if (word.startsWith(QStringLiteral("-u")) && !word.startsWith(QStringLiteral("--"))) {
            if (!unset(word.mid(2)))
                return std::nullopt;
        } else {
            // -C and -S move or re-split the command, the signal options take optional values,
            // long options may be abbreviated: none of it is followed here.
            return std::nullopt;
        }
    }
    if (i < words.size() && words.at(i) == QStringLiteral("-")) {
        peeled.env.clear();
        ++i;
    }
    // env takes every word holding "=" for an assignment, whatever comes before it.
    for (; i < words.size() && words.at(i).contains(QLatin1Char('=')); ++i) {
        const QString &word = words.at(i);
        if (!isLiteral(i) || !ExecEnvOptions::isAssignment(word))
            return std::nullopt;
        const QString key = word.left(word.indexOf(QLatin1Char('=')));
        if (!HostEnvSecurityPolicy::isAcceptedOverrideKey(key.toUpper()))
            return std::nullopt;
        peeled.env.insert(key, word.mid(key.size() + 1));
        peeled.assigned.append(key);
    }
    if (i >= words.size())
        return std::nullopt;
    return i;
}

std::optional<Peeled> peelEnvLayers(const QStringList &words, const std::function<bool(qsizetype)> &isLiteral,
    const ExecEnvironment &env, const Locator &locateAt)
{
    Peeled peeled;
    peeled.env = env;
    qsizetype i = 0;
    for (int layer = 0;; ++layer) {
        if (i >= words.size())
            return std::nullopt;
        std::optional<ExecCommandResolution> located = locateAt(i, peeled.env);
        if (!located)
            return std::nullopt;
        if (!isSystemEnv(located->resolvedPath)) {
            peeled.program = i;
            peeled.resolution = *located;
            return peeled;
        }
        if (layer == 4)
            return std::nullopt;
        const std::optional<qsizetype> next = applyEnvArguments(words, isLiteral, i + 1, peeled);
        if (!next)
            return std::nullopt;
        i = *next;
    }
}

// Whether a command's redirections do only what text run unseen may do: write nowhere but the
// bit bucket and the shell's own outputs, reach no network, hand no descriptor on to a write
// that the text opened on anything but a file to read or the bit bucket. Any file written may
// be what an allowed program runs or loads later, whatever its name: no list of names is
// complete. "/dev/stdout" and "/dev/stderr" reopen what the descriptor holds, so they count only
// in a command that opens nothing for reading (which "1<file" or "9<file >&9" would put there).
// The shell performs them left to right, so each copy is judged by the descriptor table as it
// stands at that point ("3</dev/tty >&3 3<file" copies the terminal, not the file). Every
// target is judged as the shell makes it (a tilde replaced); an expansion or a pattern leaves
// it to the moment of the run.
bool redirectionsStayLocal(
    const ExecShellGrammar::SimpleCommand &command, const ExecEnvironment &shellEnv, const QString &folder)
{
    // What a descriptor holds at this point: the target the text opened it on for reading, or
    // nothing (inherited, or opened for a write judged on its own).
    QMap<int, std::optional<QString>> table;
    bool readsAnything = false;
    bool reopensOutput = false;
    for (const ExecShellGrammar::Redirection &redirection : command.redirections) {
        const int descriptor = redirection.fd.value_or(redirection.op == QStringLiteral("<") ? 0 : 1);
        if (redirection.op == QStringLiteral(">&")) {
            const std::optional<QString> source = table.value(redirection.target.value.toInt());
            if (source && *source != QStringLiteral("/dev/null")
                && !KernelPaths::isRegularFile(KernelPaths::walk(*source, folder)))
                return false;
            table.insert(descriptor, source);
            continue;
        }
        const std::optional<QString> target = wordAsRun(redirection.target, shellEnv);
        // bash opens a socket for "/dev/tcp/HOST/PORT" and "/dev/udp/...", reading or writing.
        if (!target || target->isEmpty() || ExecCommandPaths::namesNetwork(*target, folder))
            return false;
        if (redirection.op == QStringLiteral("<")) {
            readsAnything = true;
            table.insert(descriptor, *target);
            continue;
        }
        if (*target != QStringLiteral("/dev/null")) {
            if (*target != QStringLiteral("/dev/stdout") && *target != QStringLiteral("/dev/stderr"))
                return false;
            reopensOutput = true;
        }
        table.insert(descriptor, std::nullopt);
    }
    // A read put into any descriptor may be what "/dev/stdout" reopens.
    return !(readsAnything && reopensOutput);
}

// Every simple command of a script for a dash or bash started with `shellEnv` in `folder`.
std::optional<QList<ExecCommandResolution>> resolveScript(
    const QString &script, const ExecEnvironment &shellEnv, const QString &folder, const std::optional<QString> &cwd)
{
    if (script != trimmed(script))
        return std::nullopt;
    const std::optional<QList<ExecShellGrammar::SimpleCommand>> commands = ExecShellGrammar::parse(script);
    if (!commands || commands->isEmpty())
        return std::nullopt;
    QList<ExecCommandResolution> resolutions;
    for (const ExecShellGrammar::SimpleCommand &command : *commands) {
        QStringList values;
        for (const ExecShellGrammar::Word &word : command.words)
            values.append(word.value);
        const Locator locateAt = [&](qsizetype i, const ExecEnvironment &env) -> std::optional<ExecCommandResolution> {
            const ExecShellGrammar::Word &word = command.words.at(i);
            if (!isShellProgramWord(word))
                return std::nullopt;
            // The shell replaces a tilde with its own HOME, before any env in front runs.
            const std::optional<QString> expanded = wordAsRun(word, shellEnv);
            if (!expanded)
                return std::nullopt;
            const QString &raw = *expanded;
            // Only the shell runs builtins; a name behind env is a program on the path.
            if (i == 0 && !raw.contains(QLatin1Char('/')) && isShellBuiltinOrKeyword(raw) && !isHarmlessBuiltin(raw))
                return std::nullopt;
            return locate(raw, env, folder, cwd);
        };
        // What env reads as its options and assignments it gets as written.
        const auto isLiteral = [&](qsizetype i) { return command.words.at(i).verbatim(); };
        std::optional<Peeled> peeled = peelEnvLayers(values, isLiteral, shellEnv, locateAt);
        if (!peeled)
            return std::nullopt;
        if (peeled->program == 0 && !harmlessBuiltinArgumentsAreSafe(values.first(), command.words, shellEnv))
            return std::nullopt;
        if (!redirectionsStayLocal(command, shellEnv, folder))
            return std::nullopt;
        resolutions.append(peeled->resolution);
        if (isAnyShell(peeled->resolution)) {
            const qsizetype argument = peeled->program + 1;
            const std::optional<ExecCommandResolution> script = scriptFile(
                argument < values.size() ? wordAsRun(command.words.at(argument), shellEnv) : std::nullopt, folder, cwd);
            if (!script)
                return std::nullopt;
            resolutions.append(*script);
        }
    }
    return resolutions;
}

ExecEnvironment toMap(const QProcessEnvironment &environment)
{
    ExecEnvironment map;
    for (const QString &key : environment.keys())
        map.insert(key, environment.value(key));
    return map;
}

} // namespace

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
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    return text.left(end);
}

std::optional<QStringList> ExecCommandResolution::searchPaths(const ExecEnvironment &env)
{
    const auto found = env.constFind(QStringLiteral("PATH"));
    if (found == env.cend() || found->isEmpty())
        return std::nullopt;
    const QStringList folders = found->split(QLatin1Char(':'));
    // dash reads what follows a "%" in a PATH entry as an option of its own.
    if (std::any_of(folders.cbegin(), folders.cend(), [](const QString &folder) {
            return !KernelPaths::isSearchFolder(folder) || folder.contains(QLatin1Char('%'));
        }))
        return std::nullopt;
    return folders;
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
    const QString canonicalPath = QFileInfo(cleaned).canonicalFilePath();
    return canonicalPath.isEmpty() ? cleaned : canonicalPath;
}

ExecCommandResolution ExecCommandResolution::resolveExecutable(
    const QString &word, const std::optional<QString> &cwd, const std::optional<ExecEnvironment> &env)
{
    const QString raw = word.startsWith(QLatin1Char('~')) ? ExecApprovalHelpers::expandTilde(word) : word;
    const ExecEnvironment environment = env ? *env : toMap(QProcessEnvironment::systemEnvironment());
    if (std::optional<ExecCommandResolution> located = locate(raw, environment, ShellExecutor::workingFolder(cwd), cwd))
        return *located;
    return ExecCommandResolution { raw, std::nullopt, raw, cwd };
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
    if (command.isEmpty() || (cwd && (*cwd != trimmed(*cwd) || !passesUnchanged(*cwd))))
        return {};
    if (!std::all_of(command.cbegin(), command.cend(), passesUnchanged)
        || (rawCommand && !passesUnchanged(*rawCommand)))
        return {};
    // Exactly the child the runner starts: its environment (HOME added) and its folder.
    const ProcessSpec child = ShellExecutor::childSpec(command, cwd, env, env.has_value());
    const QString folder = *child.workingDirectory;
    const auto locateAt = [&](qsizetype i, const ExecEnvironment &environment) -> std::optional<ExecCommandResolution> {
        const QString &word = command.at(i);
        if (!isDirectProgramWord(word))
            return std::nullopt;
        return locate(word, environment, folder, cwd);
    };
    // The words env reads as options and assignments reach it as they are: a blank around one
    // makes it another option or name, so they are taken only as exactly themselves.
    const auto isLiteral = [&](qsizetype i) {
        const QString &word = command.at(i);
        return word == trimmed(word) && !hasControlCharacter(word);
    };
    const std::optional<Peeled> peeled = peelEnvLayers(command, isLiteral, toMap(child.environment), locateAt);
    if (!peeled)
        return {};
    const std::optional<QString> raw = ExecApprovalHelpers::nonBlank(rawCommand);
    // The sanitised environment was built for a shell wrapper or not; the analysis must agree.
    const bool wrapper = ExecShellWrapperParser::extract(command, raw, 0).isWrapper;
    if (!wrapper) {
        // Run directly (a shell given a script file is a program like any other). The raw text
        // names the program for display; when it names another word, the two disagree about
        // what runs.
        if (raw && parseFirstToken(*raw) != command.first())
            return {};
        if (!isAnyShell(peeled->resolution))
            return { peeled->resolution };
        const qsizetype argument = peeled->program + 1;
        const std::optional<ExecCommandResolution> script
            = scriptFile(argument < command.size() ? std::optional(command.at(argument)) : std::nullopt, folder, cwd);
        if (!script)
            return {};
        return { peeled->resolution, *script };
    }
    // A shell the analysis does not read (zsh, fish, cmd, a look-alike) is refused.
    if (!isSystemShell(peeled->resolution.resolvedPath))
        return {};
    // Assignments in front of a shell get the same few names as a shell wrapper's overrides.
    for (const QString &key : peeled->assigned) {
        if (!HostEnvSecurityPolicy::isShellWrapperOverrideKey(key.toUpper()))
            return {};
    }
    // The flag exactly: "-C" is no "-c" to a shell, and the text would then name a script file.
    // A login shell ("-lc") first runs the profiles, which run programs of their own and
    // commonly change PATH: nothing the script says is all that runs.
    if (command.value(peeled->program + 1) != QStringLiteral("-c") || peeled->program + 2 >= command.size())
        return {};
    return resolveScript(command.at(peeled->program + 2), peeled->env, folder, cwd)
        .value_or(QList<ExecCommandResolution> {});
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
