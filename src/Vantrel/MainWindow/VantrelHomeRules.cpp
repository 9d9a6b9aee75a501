#include "Vantrel/MainWindow/VantrelHomeRules.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Platform/UserDefaults.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vantrel::VantrelHomeRules {

namespace {

bool isVowel(QChar c)
{
    return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u';
}

QString capitalized(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

const QList<VantrelHomeQuickAction> &defaultQuickActions()
{
    static const QList<VantrelHomeQuickAction> actions {
        { QStringLiteral("envelope"), QStringLiteral("Check my latest emails") },
        { QStringLiteral("calendar"), QStringLiteral("What's on my calendar this week?") },
        { QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("Draft a reply to my last email") },
        { QStringLiteral("bell"), QStringLiteral("Remind me about my meetings tomorrow") },
    };
    return actions;
}

QString firstWord(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    return blank < 0 ? name : name.left(blank);
}

QString firstNameFromEmail(const QString &email)
{
    const qsizetype at = email.indexOf(u'@');
    const QString local = at < 0 ? email : email.left(at);
    static const QRegularExpression trailingDigits(QStringLiteral("\\d+$"));
    QString withoutDigits = local;
    withoutDigits.remove(trailingDigits);
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    const QStringList pieces = withoutDigits.split(separators);
    QString first = pieces.value(0);
    if (first.isEmpty())
        return local;
    if (pieces.size() == 1 && first.size() > 8) {
        // A run-together name: cut after the first vowel followed by two consonants.
        const QString lower = first.toLower();
        const qsizetype n = lower.size();
        for (qsizetype i = 4; i < std::min<qsizetype>(n, 10) - 1; ++i) {
            if (isVowel(lower[i - 2]) && !isVowel(lower[i - 1]) && !isVowel(lower[i])) {
                first = first.left(i);
                break;
            }
        }
    }
    return capitalized(first);
}

QString userName(const std::optional<QString> &storedDisplayName, const std::optional<QString> &email)
{
    if (storedDisplayName && !storedDisplayName->isEmpty())
        return firstWord(*storedDisplayName);
    if (!email)
        return QStringLiteral("there");
    return firstNameFromEmail(*email);
}

QString userName()
{
    const AuthStore *auth = SharedInstance<AuthStore>::current();
    return userName(UserDefaults::standard()->string(displayNameDefaultsKey), auth ? auth->email() : std::nullopt);
}

QString partOfDay(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("afternoon");
    return QStringLiteral("evening");
}

QString greeting(const QString &name, int hour)
{
    return QStringLiteral("Good ") + partOfDay(hour) + QStringLiteral(", ") + name + u'.';
}

std::optional<QString> displayNameFromConfig(const ConfigRoot &config)
{
    const auto it = config.find(QStringLiteral("displayName"));
    if (it == config.end() || !it->second.isString() || it->second.asString().isEmpty())
        return std::nullopt;
    return it->second.asString();
}

std::optional<QString> adoptDisplayName(const ConfigRoot &config, UserDefaults &defaults)
{
    const auto name = displayNameFromConfig(config);
    if (!name)
        return std::nullopt;
    defaults.setString(displayNameDefaultsKey, *name);
    return firstWord(*name);
}

QString activeModelLabel(const QList<chat::VantrelChatModelChoice> &choices, const QString &selectionID)
{
    for (const auto &choice : choices) {
        if (choice.selectionID() == selectionID)
            return choice.displayLabel();
    }
    if (!choices.isEmpty())
        return choices.front().displayLabel();
    return fallbackModelLabel;
}

QString fileIcon(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (ext == QLatin1String("doc") || ext == QLatin1String("docx"))
        return QStringLiteral("doc.text");
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx") || ext == QLatin1String("csv"))
        return QStringLiteral("tablecells");
    if (ext == QLatin1String("txt") || ext == QLatin1String("md") || ext == QLatin1String("rtf"))
        return QStringLiteral("doc.plaintext");
    static const QStringList images { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("heic"), QStringLiteral("webp") };
    if (images.contains(ext))
        return QStringLiteral("photo");
    return QStringLiteral("doc");
}

const QStringList &droppedPathPrefixes()
{
    static const QStringList prefixes { QStringLiteral("/home/"), QStringLiteral("/tmp/"), QStringLiteral("/var/"),
        QStringLiteral("/opt/"), QStringLiteral("/usr/"), QStringLiteral("/media/"), QStringLiteral("/mnt/"),
        QStringLiteral("/run/"), QStringLiteral("/srv/"), QStringLiteral("file:///") };
    return prefixes;
}

bool containsDroppedFilePath(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    return std::any_of(droppedPathPrefixes().cbegin(), droppedPathPrefixes().cend(),
        [&](const QString &prefix) { return trimmed.contains(prefix); });
}

std::optional<QString> withoutInsertedPath(const QString &before, const QString &after)
{
    // The insertion is what lies between the longest common start and end of the two texts.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const QString inserted = after.mid(head, after.size() - head - tail);
    if (!containsDroppedFilePath(inserted))
        return std::nullopt;
    // Whatever the insertion replaced comes back with it.
    return before;
}

} // namespace vantrel::VantrelHomeRules
