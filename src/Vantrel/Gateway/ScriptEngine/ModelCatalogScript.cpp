// The model catalog's script evaluation as a plugin the app loads the first time a catalog is
// read (see ModelCatalogLoader): Qt's JavaScript engine and the library under it stay out of
// the process until then. It links Qt Core and Qml only and shares no state with the app; what
// it has to say comes back to the caller, which logs it.
#include <QByteArray>
#include <QJSEngine>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Interrupts the engine when the limit passes before disarm().
class Watchdog
{
public:
    Watchdog(QJSEngine &engine, std::chrono::milliseconds limit)
        : m_thread([this, &engine, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; }))
                engine.setInterrupted(true);
        })
    {
    }
    ~Watchdog() { disarm(); }
    void disarm()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

} // namespace

// Evaluates `script` (the catalog cut down to `var MODELS = {...};`) in a bare engine under a
// watchdog of `limitMs` and hands back MODELS as JSON text in `json`; returns whether it is
// usable. `warning` receives what went wrong in the script, if anything.
extern "C" Q_DECL_EXPORT bool vantrelEvaluateModelCatalog(
    const QString *script, qint64 limitMs, QByteArray *json, QString *warning)
{
    QJSEngine engine; // no extensions: nothing of the host is reachable from the script
    bool usable = false;
    Watchdog watchdog(engine, std::chrono::milliseconds(limitMs));
    const QJSValue result = engine.evaluate(*script, QStringLiteral("models.generated.js"));
    if (result.isError() || engine.isInterrupted())
        *warning = engine.isInterrupted() ? QStringLiteral("evaluation took too long") : result.toString();
    if (!engine.isInterrupted()) {
        // Getters in the object could run code too: read it back under the same watchdog.
        const QJSValue text
            = engine.evaluate(QStringLiteral("(typeof MODELS === 'object' && MODELS !== null && "
                                             "!Array.isArray(MODELS)) ? JSON.stringify(MODELS) : undefined"));
        if (text.isString() && !engine.isInterrupted()) {
            *json = text.toString().toUtf8();
            usable = true;
        } else if (text.isError()) {
            *warning = text.toString();
        }
    }
    watchdog.disarm();
    return usable;
}
