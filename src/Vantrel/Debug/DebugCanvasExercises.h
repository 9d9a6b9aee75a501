#pragma once
// The Debug tab's canvas exercises: show and hide a session's canvas, write a sample page into
// the folder the canvas gives (only an absolute, clean folder is used), evaluate JavaScript and
// take a snapshot. Each shows its outcome or the canvas's error.
//
// Main thread only.

#include "Vantrel/Connection/CanvasManaging.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class DebugCanvasExercises : public QObject
{
    Q_OBJECT
public:
    // `canvas` null: the shared canvas manager.
    DebugCanvasExercises(CanvasManaging *canvas, std::function<QDateTime()> now, QObject *parent = nullptr);

    // The session key to use for what was typed ("main" when nothing was).
    static QString effectiveCanvasKey(const QString &typed);
    // The canvas sample page, stamped with `generated`.
    static QString samplePage(const QString &generated);

    const QString &canvasSessionKey() const { return m_canvasSessionKey; }
    void setCanvasSessionKey(const QString &key) { m_canvasSessionKey = key; }
    const QString &canvasEvalJS() const { return m_canvasEvalJS; }
    void setCanvasEvalJS(const QString &script) { m_canvasEvalJS = script; }
    const std::optional<QString> &canvasStatus() const { return m_canvasStatus; }
    const std::optional<QString> &canvasError() const { return m_canvasError; }
    const std::optional<QString> &canvasEvalResult() const { return m_canvasEvalResult; }
    const std::optional<QString> &canvasSnapshotPath() const { return m_canvasSnapshotPath; }
    QCoro::Task<void> canvasPresent();
    void canvasHide();
    QCoro::Task<void> canvasWriteSamplePage();
    QCoro::Task<void> canvasEval();
    QCoro::Task<void> canvasSnapshot();

    // For previews and screenshots: state as the exercises would have left it.
    void showCanvasState(std::optional<QString> status, std::optional<QString> error, std::optional<QString> evalResult,
        std::optional<QString> snapshotPath);

Q_SIGNALS:
    void changed();

private:
    CanvasManaging &canvas() const;

    CanvasManaging *m_canvas;
    std::function<QDateTime()> m_now;
    QString m_canvasSessionKey;
    QString m_canvasEvalJS;
    std::optional<QString> m_canvasStatus;
    std::optional<QString> m_canvasError;
    std::optional<QString> m_canvasEvalResult;
    std::optional<QString> m_canvasSnapshotPath;
};

} // namespace vantrel
