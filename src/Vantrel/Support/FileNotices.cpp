#include "Vantrel/Support/FileNotices.h"

#include <QList>
#include <QMutex>
#include <QSet>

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
