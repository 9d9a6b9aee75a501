#include "QtMessageRouter.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace vantrel {

namespace {

std::atomic<QtMessageRouter *> activeRouter { nullptr };
std::atomic<QtMessageHandler> previousHandler { nullptr };

// Set while this thread routes a message: a message emitted meanwhile must not come back in.
thread_local bool routing = false;

class RoutingScope
{
public:
    RoutingScope() { routing = true; }
    ~RoutingScope() { routing = false; }
    RoutingScope(const RoutingScope &) = delete;
    RoutingScope &operator=(const RoutingScope &) = delete;
};

void forwardToPrevious(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler previous = previousHandler.load()) {
        previous(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void logThroughFacade(LogLevel level, const QString &category, const QString &message)
{
    Logger::make(category).log(level, message);
}

} // namespace

QtMessageRouter::QtMessageRouter(Sink sink, Clock clock, qint64 windowMs)
    : m_sink(sink ? std::move(sink) : Sink(logThroughFacade))
    , m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds))
    , m_windowMs(windowMs)
    , m_timerContext(std::make_unique<QObject>())
{
}

QtMessageRouter::~QtMessageRouter()
{
    QtMessageRouter *self = this;
    if (m_installed && activeRouter.compare_exchange_strong(self, nullptr))
        qInstallMessageHandler(m_previous);
}

void QtMessageRouter::install()
{
    if (m_installed)
        return;
    activeRouter.store(this);
    m_previous = qInstallMessageHandler(&QtMessageRouter::trampoline);
    // Installing twice in a row must not make the router its own predecessor.
    if (m_previous == &QtMessageRouter::trampoline)
        m_previous = previousHandler.load();
    previousHandler.store(m_previous);
    m_installed = true;
}

void QtMessageRouter::installForApp()
{
    // Never destroyed: messages can arrive until the very end of the process.
    static QtMessageRouter *const router = [] {
        auto *r = new QtMessageRouter();
        r->install();
        return r;
    }();
    Q_UNUSED(router);
}

void QtMessageRouter::trampoline(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageRouter *router = activeRouter.load();
    if (!router || routing) {
        forwardToPrevious(type, context, message);
        return;
    }
    router->handle(type, context, message);
}

LogLevel QtMessageRouter::levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::debug;
    case QtInfoMsg:
        return LogLevel::info;
    case QtWarningMsg:
        return LogLevel::warning;
    case QtCriticalMsg:
        return LogLevel::error;
    case QtFatalMsg:
        return LogLevel::critical;
    }
    return LogLevel::warning;
}

QString QtMessageRouter::categoryOf(const char *qtCategory)
{
    // Plain qWarning() calls carry Qt's "default" category.
    if (!qtCategory || !*qtCategory || qstrcmp(qtCategory, "default") == 0)
        return QStringLiteral("qt");
    return QString::fromUtf8(qtCategory);
}

QString QtMessageRouter::droppedText(const QString &message, int dropped) const
{
    return QStringLiteral("%1 (%2 identical %3 dropped within %4 s)")
        .arg(message)
        .arg(dropped)
        .arg(dropped == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(QString::number(double(m_windowMs) / 1000.0));
}

void QtMessageRouter::emitLine(LogLevel level, const QString &category, const QString &message) const
{
    m_sink(level, category, message);
}

void QtMessageRouter::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (routing) {
        forwardToPrevious(type, context, message);
        return;
    }
    RoutingScope scope;
    const LogLevel level = levelOf(type);
    const QString category = categoryOf(context.category);
    if (type == QtFatalMsg) { // Qt aborts right after: never held back
        emitLine(level, category, message);
        return;
    }

    struct Out
    {
        LogLevel level;
        QString category;
        QString text;
    };
    std::vector<Out> out;
    bool schedule = false;
    const qint64 now = m_clock();
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_lines.begin(); it != m_lines.end();) {
            if (now - it->second.windowStart < m_windowMs) {
                ++it;
                continue;
            }
            if (it->second.dropped > 0) {
                const auto &[lineLevel, lineCategory, lineMessage] = it->first;
                out.push_back({ LogLevel(lineLevel), lineCategory, droppedText(lineMessage, it->second.dropped) });
            }
            it = m_lines.erase(it);
        }
        const Key key { int(level), category, message };
        if (const auto it = m_lines.find(key); it != m_lines.end()) {
            ++it->second.dropped;
            schedule = !m_timerPending;
            m_timerPending = true;
        } else {
            if (m_lines.size() < maxTrackedLines)
                m_lines.emplace(key, Line { now, 0 });
            out.push_back({ level, category, message });
        }
    }
    for (const Out &line : out)
        emitLine(line.level, line.category, line.text);
    if (schedule)
        scheduleWindowEnd();
}

void QtMessageRouter::reportEndedWindows()
{
    const bool nested = routing;
    routing = true;
    std::vector<std::pair<Key, int>> ended;
    bool pending = false;
    const qint64 now = m_clock();
    {
        QMutexLocker lock(&m_mutex);
        m_timerPending = false;
        for (auto it = m_lines.begin(); it != m_lines.end();) {
            if (now - it->second.windowStart < m_windowMs) {
                pending = pending || it->second.dropped > 0;
                ++it;
                continue;
            }
            if (it->second.dropped > 0)
                ended.emplace_back(it->first, it->second.dropped);
            it = m_lines.erase(it);
        }
        m_timerPending = pending;
    }
    for (const auto &[key, dropped] : ended) {
        const auto &[level, category, message] = key;
        emitLine(LogLevel(level), category, droppedText(message, dropped));
    }
    routing = nested;
    if (pending)
        scheduleWindowEnd();
}

void QtMessageRouter::scheduleWindowEnd()
{
    // From any thread: the timer is started on the thread the router lives on.
    QObject *context = m_timerContext.get();
    const qint64 windowMs = m_windowMs;
    QMetaObject::invokeMethod(
        context,
        [this, context, windowMs] {
            QTimer::singleShot(std::chrono::milliseconds(windowMs), context, [this] { reportEndedWindows(); });
        },
        Qt::QueuedConnection);
}

} // namespace vantrel
