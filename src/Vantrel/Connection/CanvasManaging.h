#pragma once
// The canvas panel as the Debug settings tab drives it: show a session's panel (its folder is
// made on the way), evaluate a script in it, take a snapshot, hide it. The canvas's manager is
// installed as SharedInstance<CanvasManaging>; until then every operation fails with "canvas not
// available" and hiding does nothing.
//
// Session keys are the canvas's to sanitise: a caller never builds a path from a key, it only
// uses the folder the manager hands back.

#include "VantrelIPC/IpcSchema.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

// A failed canvas operation; message() is what the user reads.
class CanvasError : public VantrelError
{
public:
    explicit CanvasError(const QString &message)
        : VantrelError(message)
        , m_message(message)
    {
    }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

class CanvasManaging
{
public:
    virtual ~CanvasManaging() = default;
    // Shows the session's panel; a target of "/" loads the folder's index page. The result's
    // directory is the absolute path of the session's folder. Throws CanvasError.
    virtual QCoro::Task<CanvasShowResult> showDetailed(
        QString sessionKey, std::optional<QString> target, std::optional<CanvasPlacement> placement)
        = 0;
    // The script's value as text (empty when it yields none). Throws CanvasError.
    virtual QCoro::Task<QString> eval(QString sessionKey, QString javaScript) = 0;
    // Writes a PNG of the panel to `outPath` (the canvas picks one when absent) and returns its
    // path. Throws CanvasError.
    virtual QCoro::Task<QString> snapshot(QString sessionKey, std::optional<QString> outPath) = 0;
    // Hides the current panel, whatever session it shows; nothing when there is none.
    virtual void hideCanvas() = 0;
    // Hides the panel when it shows that session (keys compared trimmed); nothing otherwise.
    virtual void hide(QString sessionKey) = 0;
};

namespace CanvasManager {
CanvasManaging &shared();
} // namespace CanvasManager

} // namespace vantrel
