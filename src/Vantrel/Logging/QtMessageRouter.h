#pragma once
// Routes Qt's own messages (qWarning and friends from Qt, QCoro and the platform plugins:
// TLS, WebSocket, D-Bus) into the app's logging facade, under their logging category
// ("qt.network.ssl"; plain qWarning() calls log as "qt") and at the matching level.
//
// A line repeated with the same level and category within the window (5 s) is dropped and
// counted; the count is reported at the same level when the next copy is let through or,
// by a timer, when the window ends.
//
// Any thread may emit: the state is behind a mutex and the logging runs outside it. A message
// emitted while this thread is already routing one (logging code that itself warns) never
// comes back into the router: inside Qt's handler call Qt sends it to its default output, and
// when the window's timer reports, the router hands it to the handler installed before it.

#include "VantrelKit/Logging/Logger.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

class QObject;

namespace vantrel {

class QtMessageRouter
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back
    using Sink = std::function<void(LogLevel level, const QString &category, const QString &message)>;

    static constexpr qint64 defaultWindowMs = 5000;
    // Distinct lines tracked at once; beyond that new lines pass without de-duplication.
    static constexpr std::size_t maxTrackedLines = 256;

    // The sink defaults to a logger labelled with the category; the clock to a monotonic one.
    explicit QtMessageRouter(Sink sink = {}, Clock clock = {}, qint64 windowMs = defaultWindowMs);
    ~QtMessageRouter(); // puts the previous handler back when this one is installed
    QtMessageRouter(const QtMessageRouter &) = delete;
    QtMessageRouter &operator=(const QtMessageRouter &) = delete;

    // Makes this router Qt's message handler. Create and install it on the main thread (the
    // window timer lives there).
    void install();
    void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    // Reports the dropped copies of lines whose window has ended (the timer calls this).
    void reportEndedWindows();

    static LogLevel levelOf(QtMsgType type);
    static QString categoryOf(const char *qtCategory);

    // The app's one router, installed for the life of the process (main.cpp).
    static void installForApp();

private:
    struct Line
    {
        qint64 windowStart = 0;
        int dropped = 0;
    };
    using Key = std::tuple<int, QString, QString>; // level, category, message

    static void trampoline(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void emitLine(LogLevel level, const QString &category, const QString &message) const;
    QString droppedText(const QString &message, int dropped) const;
    void scheduleWindowEnd();

    Sink m_sink;
    Clock m_clock;
    qint64 m_windowMs;
    QMutex m_mutex;
    std::map<Key, Line> m_lines;
    bool m_timerPending = false;
    std::unique_ptr<QObject> m_timerContext;
    QtMessageHandler m_previous = nullptr;
    bool m_installed = false;
};

} // namespace vantrel
