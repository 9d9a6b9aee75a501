#include "Vantrel/ExecApprovals/ExecAllowlistMatcher.h"

#include <QDir>
#include <QHash>

#include <algorithm>

#include <memory>
#include <vector>

namespace vantrel::ExecAllowlistMatcher {

namespace {

// A path as Linux reads it: letter case is kept ("/ALLOWED/x" is another file than
// "/allowed/x") and a backslash is a byte of a file name, never a separator.
bool hasParentComponent(const QString &path)
{
    return path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// Glob matching without building a regular expression: the same language as
// "^" + ("**" -> ".*", "*" -> "[^/]*", "?" -> ".", literal otherwise) + "$", where "." does
// not match a line feed. Dynamic programming over pattern tokens and target positions, so
// no pattern and no target can make it take more than their product in steps.
enum class Token : char { literal, one, star, deepStar };

// A pattern made ready once: normalised, tokenised, and its literal start for a quick refusal.
struct CompiledGlob
{
    std::vector<std::pair<Token, QChar>> tokens;
    QString literalPrefix;
};

std::shared_ptr<const CompiledGlob> compile(const QString &normalized)
{
    // Patterns repeat across every command checked: keep them per thread, bounded.
    thread_local QHash<QString, std::shared_ptr<const CompiledGlob>> cache;
    if (const auto it = cache.constFind(normalized); it != cache.cend())
        return it.value();
    auto glob = std::make_shared<CompiledGlob>();
    glob->tokens.reserve(size_t(normalized.size()));
    bool prefixOpen = true;
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        const QChar c = normalized.at(i);
        if (c == QLatin1Char('*')) {
            prefixOpen = false;
            if (i + 1 < normalized.size() && normalized.at(i + 1) == QLatin1Char('*')) {
                glob->tokens.emplace_back(Token::deepStar, c);
                ++i;
            } else {
                glob->tokens.emplace_back(Token::star, c);
            }
        } else if (c == QLatin1Char('?')) {
            prefixOpen = false;
            glob->tokens.emplace_back(Token::one, c);
        } else {
            if (prefixOpen)
                glob->literalPrefix.append(c);
            glob->tokens.emplace_back(Token::literal, c);
        }
    }
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(normalized, glob);
    return glob;
}

bool globMatch(const CompiledGlob &glob, const QString &target)
{
    if (!target.startsWith(glob.literalPrefix))
        return false;
    const qsizetype n = target.size();
    std::vector<char> next(size_t(n + 1), 0);
    std::vector<char> row(size_t(n + 1), 0);
    next[size_t(n)] = 1;
    for (auto it = glob.tokens.crbegin(); it != glob.tokens.crend(); ++it) {
        const Token kind = it->first;
        const QChar literal = it->second;
        for (qsizetype j = n; j >= 0; --j) {
            const size_t at = size_t(j);
            const bool more = j < n;
            switch (kind) {
            case Token::literal:
                row[at] = more && target.at(j) == literal && next[at + 1];
                break;
            case Token::one:
                row[at] = more && target.at(j) != QLatin1Char('\n') && next[at + 1];
                break;
            case Token::star:
                row[at] = next[at] || (more && target.at(j) != QLatin1Char('/') && row[at + 1]);
                break;
            case Token::deepStar:
                row[at] = next[at] || (more && target.at(j) != QLatin1Char('\n') && row[at + 1]);
                break;
            }
        }
        std::swap(row, next);
    }
    return next[0] != 0;
}

// An entry's pattern ready for matching, or nothing when it can never match (blank, or no
// "/", "~" or backslash). Cached by its text (and the home folder, for "~" patterns).
std::shared_ptr<const CompiledGlob> entryGlob(const QString &rawPattern)
{
    // Patterns under the home folder follow HOME and are not kept by their text.
    thread_local QHash<QString, std::shared_ptr<const CompiledGlob>> byText;
    qsizetype first = 0;
    while (first < rawPattern.size() && rawPattern.at(first).isSpace())
        ++first;
    const bool home = first < rawPattern.size() && rawPattern.at(first) == QLatin1Char('~');
    if (!home) {
        if (const auto it = byText.constFind(rawPattern); it != byText.cend())
            return it.value();
    }
    std::shared_ptr<const CompiledGlob> glob;
    const QString value = ExecApprovalHelpers::trimmed(rawPattern);
    if (!value.isEmpty() && ExecApprovalHelpers::containsPathComponent(value))
        glob = compile(home ? ExecApprovalHelpers::expandTilde(value) : value);
    if (!home) {
        if (byText.size() > 4096)
            byText.clear();
        byText.insert(rawPattern, glob);
    }
    return glob;
}

// The compiled patterns of one allowlist. The list checked is usually the same shared list
// for a whole batch of commands: kept per thread together with a reference to that list (so
// its buffer, and with it the identity, cannot be reused while cached) and the home folder.
const std::vector<std::shared_ptr<const CompiledGlob>> &compiledEntries(const QList<ExecAllowlistEntry> &entries)
{
    struct Cached
    {
        QList<ExecAllowlistEntry> list;
        QString home;
        std::vector<std::shared_ptr<const CompiledGlob>> globs;
    };
    thread_local Cached cached;
    const QString home = QDir::homePath();
    if (cached.list.constData() == entries.constData() && cached.list.size() == entries.size() && cached.home == home
        && !entries.isEmpty())
        return cached.globs;
    cached.list = entries;
    cached.home = home;
    cached.globs.clear();
    cached.globs.reserve(size_t(entries.size()));
    for (const ExecAllowlistEntry &entry : entries)
        cached.globs.push_back(entryGlob(entry.pattern));
    return cached.globs;
}

} // namespace

bool matches(const QString &pattern, const QString &target)
{
    QString value = ExecApprovalHelpers::trimmed(pattern);
    if (value.isEmpty())
        return false;
    if (value.startsWith(QLatin1Char('~')))
        value = ExecApprovalHelpers::expandTilde(value);
    return globMatch(*compile(value), target);
}

std::optional<ExecAllowlistEntry> match(
    const QList<ExecAllowlistEntry> &entries, const std::optional<ExecCommandResolution> &resolution)
{
    if (!resolution || entries.isEmpty())
        return std::nullopt;
    const QString target = resolution->resolvedPath.value_or(resolution->rawExecutable);
    // A backslash in a program's path is refused outright: where paths of another system were
    // written with it, a pattern could be read as covering a folder it does not.
    if (hasParentComponent(target) || target.contains(QLatin1Char('\\')))
        return std::nullopt;
    const std::vector<std::shared_ptr<const CompiledGlob>> &globs = compiledEntries(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::shared_ptr<const CompiledGlob> &glob = globs.at(size_t(i));
        if (glob && globMatch(*glob, target))
            return entries.at(i);
    }
    return std::nullopt;
}

QList<ExecAllowlistEntry> matchAll(
    const QList<ExecAllowlistEntry> &entries, const QList<ExecCommandResolution> &resolutions)
{
    if (entries.isEmpty() || resolutions.isEmpty())
        return {};
    QList<ExecAllowlistEntry> result;
    result.reserve(resolutions.size());
    for (const ExecCommandResolution &resolution : resolutions) {
        const std::optional<ExecAllowlistEntry> entry = match(entries, resolution);
        if (!entry)
            return {};
        result.append(*entry);
    }
    return result;
}

} // namespace vantrel::ExecAllowlistMatcher
