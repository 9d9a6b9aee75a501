#pragma once
// The node's canvas and agent-to-UI commands: "canvas.present", "canvas.hide",
// "canvas.navigate", "canvas.eval", "canvas.snapshot", "canvas.a2ui.push",
// "canvas.a2ui.pushJSONL" and "canvas.a2ui.reset", served on the canvas of the runtime's main
// session. They plug into MacNodeRuntime::Dependencies (handleCanvasInvoke, handleA2UIInvoke).

#include "Vantrel/Connection/CanvasManaging.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "VantrelKit/NodeCommands/CanvasCommands.h"

#include <QImage>

#include <functional>

namespace vantrel::CanvasNodeCommands {

struct Environment
{
    // None: the shared canvas manager.
    CanvasManaging *canvas = nullptr;
    std::function<QString()> mainSessionKey;
    std::function<std::optional<QString>()> canvasHostUrl;
    int readinessDeadlineMs = 6000;
    int readinessPollMs = 120;
};

MacNodeRuntime::Handler canvasHandler(Environment environment);
MacNodeRuntime::Handler a2uiHandler(Environment environment);

// Narrowed to maxWidth (aspect kept) when wider; never enlarged.
QImage scaleImage(const QImage &image, std::optional<qint64> maxWidth);
// Throws NodeCommandError ("Canvas" codes 22 to 24).
QByteArray encodeCanvasSnapshot(
    const QImage &image, VantrelCanvasSnapshotFormat format, std::optional<qint64> maxWidth, double quality);

// The page scripts.
QString resetScript();
QString pushScript(const QString &messagesJSONArray);
QString readinessScript();

} // namespace vantrel::CanvasNodeCommands
