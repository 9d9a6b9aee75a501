#include "Vantrel/Support/FileNotices.h"

#include "VantrelKit/Platform/PrivateFolder.h"

#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QSet>

#include <algorithm>

namespace vantrel::FileNotices {

namespace {

struct NoticeBoard
{
    QMutex mutex;
    Teller teller;
    QSet<QString> told;
    QList<Notice> waiting;
};

NoticeBoard &board()
{
    static NoticeBoard shared;
    return shared;
}

QString notSavedPrefix(const QString &kind, const QString &folder)
{
    return QStringLiteral("not-saved:") + kind + QLatin1Char(':') + folder + QLatin1Char('\n');
}

QString folderOf(const QString &path)
{
    return PrivateFolder::resolvedPath(QFileInfo(path).absolutePath());
}

} // namespace

void tell(Notice notice)
{
    NoticeBoard &b = board();
    Teller teller;
    {
        QMutexLocker lock(&b.mutex);
        if (b.told.contains(notice.key))
            return;
        b.told.insert(notice.key);
        if (!b.teller) {
            b.waiting.append(std::move(notice));
            return;
        }
        teller = b.teller;
    }
    teller(notice);
}

void tellSetAside(const QString &original, const QString &copy, const QString &why)
{
    tell({ QStringLiteral("set-aside:") + copy, QStringLiteral("A file was set aside"),
        why + QStringLiteral(" A copy of %1 as it was is kept at %2.").arg(original, copy) });
}

void forget(const QString &key)
{
    NoticeBoard &b = board();
    QMutexLocker lock(&b.mutex);
    b.told.remove(key);
}

WhereAndWhy whereAndWhy(const QString &path, const QString &error)
{
    WhereAndWhy answer { folderOf(path), {} };
    const QFileInfo folder(answer.folder);
    if (!folder.exists()) {
        answer.reason = QStringLiteral("the folder does not exist");
    } else if (!folder.isDir()) {
        answer.reason = QStringLiteral("it is not a folder");
    } else {
        // The writers end their texts with the system's reason: "could not write <path>: <reason>".
        const qsizetype colon = error.lastIndexOf(QStringLiteral(": "));
        answer.reason = colon < 0 ? error : error.mid(colon + 2);
    }
    return answer;
}

void tellNotSaved(const NotSaved &what, const QString &path, const QString &error)
{
    const WhereAndWhy where = whereAndWhy(path, error);
    QString body = what.lead + QStringLiteral(" in ") + where.folder + QStringLiteral(": ") + where.reason;
    if (!body.endsWith(QLatin1Char('.')))
        body += QLatin1Char('.');
    if (!what.consequence.isEmpty())
        body += QLatin1Char(' ') + what.consequence;
    tell({ notSavedPrefix(what.kind, where.folder) + where.reason, what.title, body });
}

void savedAgain(const QString &kind, const QString &path)
{
    NoticeBoard &b = board();
    const QString ofKind = QStringLiteral("not-saved:") + kind + QLatin1Char(':');
    const auto anyOfKind = [&] {
        return std::any_of(b.told.cbegin(), b.told.cend(), [&](const QString &key) { return key.startsWith(ofKind); });
    };
    {
        // Every save ends here: the folder is looked up only when something of its kind was told.
        QMutexLocker lock(&b.mutex);
        if (!anyOfKind())
            return;
    }
    const QString prefix = notSavedPrefix(kind, folderOf(path));
    QMutexLocker lock(&b.mutex);
    b.told.removeIf([&prefix](const QString &key) { return key.startsWith(prefix); });
}

void setTeller(Teller teller)
{
    NoticeBoard &b = board();
    QList<Notice> waiting;
    {
        QMutexLocker lock(&b.mutex);
        b.teller = teller;
        if (teller)
            waiting = std::exchange(b.waiting, {});
    }
    for (const Notice &notice : waiting)
        teller(notice);
}

} // namespace vantrel::FileNotices
