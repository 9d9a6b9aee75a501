#include "CoalescingFSEventsWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

CoalescingFSEventsWatcher::CoalescingFSEventsWatcher(QStringList paths, QString queueLabel, int coalesceDelayMs,
    ShouldNotify shouldNotify, OnChange onChange, QObject *parent)
    : QObject(parent)
    , m_queueLabel(std::move(queueLabel))
    , m_coalesceDelayMs(coalesceDelayMs)
    , m_shouldNotify(shouldNotify ? std::move(shouldNotify) : [](int, const QStringList &) { return true; })
    , m_onChange(std::move(onChange))
{
    for (const QString &path : paths)
        m_paths << withoutTrailingSlash(path);
    setObjectName(m_queueLabel);
}

CoalescingFSEventsWatcher::~CoalescingFSEventsWatcher()
{
    stopStream();
}

bool CoalescingFSEventsWatcher::startStream()
{
    if (m_fd >= 0)
        return true;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    std::map<int, QString> watches;
    for (const QString &path : m_paths) {
        const int wd = ::inotify_add_watch(fd, QFile::encodeName(path).constData(), watchMask);
        if (wd >= 0)
            watches.emplace(wd, path);
    }
    if (watches.empty()) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_watches = std::move(watches);
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CoalescingFSEventsWatcher::readEvents);
    return true;
}

void CoalescingFSEventsWatcher::stopStream()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1; // forget first, then tear down
    delete m_notifier;
    m_notifier = nullptr;
    m_watches.clear();
    ::close(fd);
}

void CoalescingFSEventsWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[16384];
    QStringList batch;
    int count = 0;
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event)) + event->len;
            ++count;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: report every watched path so owners re-read.
                for (const auto &[wd, path] : m_watches)
                    batch << path;
                continue;
            }
            const auto it = m_watches.find(event->wd);
            if (it == m_watches.end())
                continue;
            const QString &base = it->second;
            if (event->len > 0 && event->name[0] != '\0')
                batch << base + QLatin1Char('/') + QFile::decodeName(event->name);
            else
                batch << base;
            if (event->mask & IN_IGNORED)
                m_watches.erase(it);
        }
    }
    if (count > 0)
        handleBatch(batch);
}

void CoalescingFSEventsWatcher::handleBatch(const QStringList &eventPaths)
{
    if (eventPaths.isEmpty() || m_pending)
        return;
    if (!m_shouldNotify(int(eventPaths.size()), eventPaths))
        return;
    m_pending = true;
    // The context object makes the callback die with the watcher.
    QTimer::singleShot(m_coalesceDelayMs, this, [this] {
        m_pending = false;
        if (m_onChange)
            m_onChange();
    });
}

} // namespace vantrel
