#include "DebugCanvasExercises.h"

#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelKit/Identity/PrivateFiles.h"

#include <QDir>
#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Awaits a canvas call: its value, or nothing with the failure described in `error`.
template<typename T> QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> call, std::optional<QString> &error)
{
    try {
        T value = co_await std::move(call);
        co_return value;
    } catch (...) {
        error = describeError(std::current_exception(), u"unknown error"_s);
    }
    co_return std::nullopt;
}

// A folder handed back by the canvas is used only when it is an absolute, clean path: nothing
// the session key holds can lead the sample page outside it.
bool isCleanAbsoluteFolder(const QString &directory)
{
    return QDir::isAbsolutePath(directory) && QDir::cleanPath(directory) == directory
        && !directory.split(u'/').contains(u".."_s);
}

} // namespace

DebugCanvasExercises::DebugCanvasExercises(CanvasManaging *canvas, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_canvas(canvas)
    , m_now(std::move(now))
{
}

QString DebugCanvasExercises::effectiveCanvasKey(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? u"main"_s : trimmed;
}

QString DebugCanvasExercises::samplePage(const QString &generated)
{
    QString page = uR"html(<!doctype html>
<html>
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>Canvas Debug</title>
  <style>
    :root { color-scheme: dark; }
    body { margin: 0; padding: 16px; background: #0a0a0f; color: #fff; font: 13px ui-monospace, monospace; }
    .row { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin-bottom: 12px; }
    .pill { padding: 4px 10px; border-radius: 999px; background: rgba(255,255,255,0.08); }
    .muted { color: rgba(255,255,255,0.6); }
    button { padding: 4px 12px; border: 0; border-radius: 999px; background: #22c55e; color: #000; font: inherit; }
    .panel { padding: 12px; border-radius: 12px; background: rgba(255,255,255,0.05); }
    .grid { display: grid; grid-template-columns: repeat(12, 1fr); gap: 8px; margin-top: 12px; }
    .box { grid-column: span 4; height: 80px; border-radius: 8px; background: linear-gradient(135deg, #3b82f6, #a855f7); }
  </style>
</head>
<body>
  <div class="row">
    <span class="pill">Canvas Debug</span>
    <span class="pill muted">generated: %1</span>
    <span class="pill muted">userAgent: <span id="ua"></span></span>
    <button id="btn">Click me</button>
    <span class="pill">count: <span id="count">0</span></span>
  </div>
  <div class="panel">
    <div class="muted">This is a local file served by the canvas scheme handler.</div>
    <div class="grid">
      <div class="box"></div><div class="box"></div><div class="box"></div>
      <div class="box"></div><div class="box"></div><div class="box"></div>
    </div>
  </div>
  <script>
    window.addEventListener('load', function () {
      document.getElementById('ua').textContent = navigator.userAgent;
      var count = 0;
      document.getElementById('btn').addEventListener('click', function () {
        count += 1;
        document.getElementById('count').textContent = String(count);
        document.title = 'Canvas Debug (' + count + ')';
      });
    });
  </script>
</body>
</html>
)html"_s;
    return page.arg(generated.toHtmlEscaped());
}

CanvasManaging &DebugCanvasExercises::canvas() const
{
    return m_canvas ? *m_canvas : CanvasManager::shared();
}

QCoro::Task<void> DebugCanvasExercises::canvasPresent()
{
    QPointer<DebugCanvasExercises> self(this);
    m_canvasError.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto shown = co_await attempt(canvas().showDetailed(key, u"/"_s, std::nullopt), error);
    if (!self)
        co_return;
    if (shown)
        m_canvasStatus = u"dir: "_s + shown->directory;
    else
        m_canvasError = error;
    Q_EMIT changed();
}

void DebugCanvasExercises::canvasHide()
{
    canvas().hideCanvas();
    m_canvasStatus = u"hidden"_s;
    m_canvasError.reset();
    Q_EMIT changed();
}

QCoro::Task<void> DebugCanvasExercises::canvasWriteSamplePage()
{
    QPointer<DebugCanvasExercises> self(this);
    m_canvasError.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto shown = co_await attempt(canvas().showDetailed(key, u"/"_s, std::nullopt), error);
    if (!self)
        co_return;
    if (shown && !isCleanAbsoluteFolder(shown->directory))
        error = u"The canvas gave no usable folder for this session."_s;
    if (error) {
        m_canvasError = error;
        Q_EMIT changed();
        co_return;
    }
    const QString filePath = QDir(shown->directory).filePath(u"index.html"_s);
    const QString generated = m_now().toUTC().toString(Qt::ISODate);
    if (const auto failed
        = PrivateFiles::replaceFile(filePath, samplePage(generated).toUtf8(), 0644, PrivateFiles::Links::follow)) {
        m_canvasError = *failed;
        Q_EMIT changed();
        co_return;
    }
    m_canvasStatus = u"wrote: "_s + filePath;
    Q_EMIT changed();
    const auto again = co_await attempt(canvas().showDetailed(key, u"/"_s, std::nullopt), error);
    if (!self)
        co_return;
    if (!again) {
        m_canvasError = error;
        Q_EMIT changed();
    }
}

QCoro::Task<void> DebugCanvasExercises::canvasEval()
{
    QPointer<DebugCanvasExercises> self(this);
    m_canvasError.reset();
    m_canvasEvalResult.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto value = co_await attempt(canvas().eval(key, m_canvasEvalJS), error);
    if (!self)
        co_return;
    if (value)
        m_canvasEvalResult = value;
    else
        m_canvasError = error;
    Q_EMIT changed();
}

QCoro::Task<void> DebugCanvasExercises::canvasSnapshot()
{
    QPointer<DebugCanvasExercises> self(this);
    m_canvasError.reset();
    m_canvasSnapshotPath.reset();
    Q_EMIT changed();
    const QString key = effectiveCanvasKey(m_canvasSessionKey);
    std::optional<QString> error;
    const auto path = co_await attempt(canvas().snapshot(key, std::nullopt), error);
    if (!self)
        co_return;
    if (path)
        m_canvasSnapshotPath = path;
    else
        m_canvasError = error;
    Q_EMIT changed();
}

void DebugCanvasExercises::showCanvasState(std::optional<QString> status, std::optional<QString> error,
    std::optional<QString> evalResult, std::optional<QString> snapshotPath)
{
    m_canvasStatus = std::move(status);
    m_canvasError = std::move(error);
    m_canvasEvalResult = std::move(evalResult);
    m_canvasSnapshotPath = std::move(snapshotPath);
    Q_EMIT changed();
}

} // namespace vantrel
