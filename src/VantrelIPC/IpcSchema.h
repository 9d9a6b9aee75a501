#pragma once
// The small value types several parts of the app share, and the schema of the local control
// channel.
//
// The control channel (`Request`, `controlSocketPath`) is a format only: nothing in the app
// creates, serves or dials the control socket, and no request is ever written to or read from
// it. Keep it that way; in particular nothing may ever serve `runShell`.
//
// Coding follows the record rules of VantrelProtocol/RecordCoding.h: exact keys, required
// members present and not null, optional members absent when missing or null, unknown keys
// ignored, no conversions. Readers return no value on failure and fill a DecodingError naming
// the key where it arose.

#include "Capability.h"
#include "VantrelCameraFacing.h"
#include "VantrelNotificationKinds.h"

#include "VantrelProtocol/RecordCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <variant>

namespace vantrel {

using CameraFacing = VantrelCameraFacing;
using NotificationPriority = VantrelNotificationPriority;
using NotificationDelivery = VantrelNotificationDelivery;
enum class CanvasShowStatus { shown, web, ok, notFound, welcome };
enum class CanvasA2UICommand { pushJSONL, reset };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::CanvasShowStatus, { vantrel::CanvasShowStatus::shown, "shown" },
    { vantrel::CanvasShowStatus::web, "web" }, { vantrel::CanvasShowStatus::ok, "ok" },
    { vantrel::CanvasShowStatus::notFound, "notFound" }, { vantrel::CanvasShowStatus::welcome, "welcome" })
VANTREL_STRING_ENUM(vantrel::CanvasA2UICommand, { vantrel::CanvasA2UICommand::pushJSONL, "pushJSONL" },
    { vantrel::CanvasA2UICommand::reset, "reset" })

namespace vantrel::protocol::coding {

// Byte strings travel as base64 text.
template<> struct Codec<QByteArray>
{
    static bool decode(const AnyCodable &in, QByteArray &out, const Context &ctx)
    {
        if (!in.isString())
            return ctx.mismatch("a base64 string");
        const auto result
            = QByteArray::fromBase64Encoding(in.asString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return ctx.fail(DecodingError::Kind::DataCorrupted, QStringLiteral("invalid base64"));
        out = *result;
        return true;
    }
    static AnyCodable encode(const QByteArray &v) { return AnyCodable(QString::fromLatin1(v.toBase64())); }
};

} // namespace vantrel::protocol::coding

namespace vantrel {

struct CanvasPlacement
{
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    friend bool operator==(const CanvasPlacement &, const CanvasPlacement &) = default;
    VANTREL_RECORD(CanvasPlacement, VANTREL_FIELD("x", x), VANTREL_FIELD("y", y), VANTREL_FIELD("width", width),
        VANTREL_FIELD("height", height))
};

struct CanvasShowResult
{
    QString directory;
    std::optional<QString> target;
    std::optional<QString> effectiveTarget;
    CanvasShowStatus status = CanvasShowStatus::shown;
    std::optional<QString> url;
    friend bool operator==(const CanvasShowResult &, const CanvasShowResult &) = default;
    VANTREL_RECORD(CanvasShowResult, VANTREL_FIELD("directory", directory), VANTREL_FIELD("target", target),
        VANTREL_FIELD("effectiveTarget", effectiveTarget), VANTREL_FIELD("status", status), VANTREL_FIELD("url", url))
};

struct Response
{
    bool ok = false;
    std::optional<QString> message;
    std::optional<QByteArray> payload;
    friend bool operator==(const Response &, const Response &) = default;
    VANTREL_RECORD(
        Response, VANTREL_FIELD("ok", ok), VANTREL_FIELD("message", message), VANTREL_FIELD("payload", payload))
};

// One request of the control channel, tagged by "type".
struct Request
{
    // Declaration order is the order of the kinds; the raw value is the tag.
    enum class Kind {
        notify,
        ensurePermissions,
        runShell,
        status,
        agent,
        rpcStatus,
        canvasPresent,
        canvasHide,
        canvasEval,
        canvasSnapshot,
        canvasA2UI,
        nodeList,
        nodeDescribe,
        nodeInvoke,
        cameraSnap,
        cameraClip,
        screenRecord,
    };

    struct Notify
    {
        QString title;
        QString body;
        std::optional<QString> sound;
        std::optional<NotificationPriority> priority;
        std::optional<NotificationDelivery> delivery;
        friend bool operator==(const Notify &, const Notify &) = default;
        VANTREL_RECORD(Notify, VANTREL_FIELD("title", title), VANTREL_FIELD("body", body),
            VANTREL_FIELD("sound", sound), VANTREL_FIELD("priority", priority), VANTREL_FIELD("delivery", delivery))
    };
    struct EnsurePermissions
    {
        QList<Capability> caps;
        bool interactive = false;
        friend bool operator==(const EnsurePermissions &, const EnsurePermissions &) = default;
        VANTREL_RECORD(EnsurePermissions, VANTREL_FIELD("caps", caps), VANTREL_FIELD("interactive", interactive))
    };
    struct RunShell
    {
        QList<QString> command;
        std::optional<QString> cwd;
        std::optional<std::map<QString, QString>> env;
        std::optional<double> timeoutSec;
        bool needsScreenRecording = false;
        friend bool operator==(const RunShell &, const RunShell &) = default;
        VANTREL_RECORD(RunShell, VANTREL_FIELD("command", command), VANTREL_FIELD("cwd", cwd),
            VANTREL_FIELD("env", env), VANTREL_FIELD("timeoutSec", timeoutSec),
            VANTREL_FIELD("needsScreenRecording", needsScreenRecording))
    };
    struct Status
    {
        friend bool operator==(const Status &, const Status &) = default;
        VANTREL_EMPTY_RECORD(Status)
    };
    struct Agent
    {
        QString message;
        std::optional<QString> thinking;
        std::optional<QString> session;
        bool deliver = false;
        std::optional<QString> to;
        friend bool operator==(const Agent &, const Agent &) = default;
        VANTREL_RECORD(Agent, VANTREL_FIELD("message", message), VANTREL_FIELD("thinking", thinking),
            VANTREL_FIELD("session", session), VANTREL_FIELD("deliver", deliver), VANTREL_FIELD("to", to))
    };
    struct RpcStatus
    {
        friend bool operator==(const RpcStatus &, const RpcStatus &) = default;
        VANTREL_EMPTY_RECORD(RpcStatus)
    };
    struct CanvasPresent
    {
        QString session;
        std::optional<QString> path;
        std::optional<CanvasPlacement> placement;
        friend bool operator==(const CanvasPresent &, const CanvasPresent &) = default;
        VANTREL_RECORD(CanvasPresent, VANTREL_FIELD("session", session), VANTREL_FIELD("path", path),
            VANTREL_FIELD("placement", placement))
    };
    struct CanvasHide
    {
        QString session;
        friend bool operator==(const CanvasHide &, const CanvasHide &) = default;
        VANTREL_RECORD(CanvasHide, VANTREL_FIELD("session", session))
    };
    struct CanvasEval
    {
        QString session;
        QString javaScript;
        friend bool operator==(const CanvasEval &, const CanvasEval &) = default;
        VANTREL_RECORD(CanvasEval, VANTREL_FIELD("session", session), VANTREL_FIELD("javaScript", javaScript))
    };
    struct CanvasSnapshot
    {
        QString session;
        std::optional<QString> outPath;
        friend bool operator==(const CanvasSnapshot &, const CanvasSnapshot &) = default;
        VANTREL_RECORD(CanvasSnapshot, VANTREL_FIELD("session", session), VANTREL_FIELD("outPath", outPath))
    };
    struct CanvasA2UI
    {
        QString session;
        CanvasA2UICommand command = CanvasA2UICommand::pushJSONL;
        std::optional<QString> jsonl;
        friend bool operator==(const CanvasA2UI &, const CanvasA2UI &) = default;
        VANTREL_RECORD(CanvasA2UI, VANTREL_FIELD("session", session), VANTREL_FIELD("canvasA2UICommand", command),
            VANTREL_FIELD("jsonl", jsonl))
    };
    struct NodeList
    {
        friend bool operator==(const NodeList &, const NodeList &) = default;
        VANTREL_EMPTY_RECORD(NodeList)
    };
    struct NodeDescribe
    {
        QString nodeId;
        friend bool operator==(const NodeDescribe &, const NodeDescribe &) = default;
        VANTREL_RECORD(NodeDescribe, VANTREL_FIELD("nodeId", nodeId))
    };
    struct NodeInvoke
    {
        QString nodeId;
        QString command;
        std::optional<QString> paramsJSON;
        friend bool operator==(const NodeInvoke &, const NodeInvoke &) = default;
        VANTREL_RECORD(NodeInvoke, VANTREL_FIELD("nodeId", nodeId), VANTREL_FIELD("nodeCommand", command),
            VANTREL_FIELD("paramsJSON", paramsJSON))
    };
    struct CameraSnap
    {
        std::optional<CameraFacing> facing;
        std::optional<qint64> maxWidth;
        std::optional<double> quality;
        std::optional<QString> outPath;
        friend bool operator==(const CameraSnap &, const CameraSnap &) = default;
        VANTREL_RECORD(CameraSnap, VANTREL_FIELD("facing", facing), VANTREL_FIELD("maxWidth", maxWidth),
            VANTREL_FIELD("quality", quality), VANTREL_FIELD("outPath", outPath))
    };
    // includeAudio is read leniently (true unless a boolean says otherwise) by Request itself.
    struct CameraClip
    {
        std::optional<CameraFacing> facing;
        std::optional<qint64> durationMs;
        bool includeAudio = true;
        std::optional<QString> outPath;
        friend bool operator==(const CameraClip &, const CameraClip &) = default;
        VANTREL_RECORD(CameraClip, VANTREL_FIELD("facing", facing), VANTREL_FIELD("durationMs", durationMs),
            VANTREL_FIELD("outPath", outPath))
    };
    struct ScreenRecord
    {
        std::optional<qint64> screenIndex;
        std::optional<qint64> durationMs;
        std::optional<double> fps;
        bool includeAudio = true;
        std::optional<QString> outPath;
        friend bool operator==(const ScreenRecord &, const ScreenRecord &) = default;
        VANTREL_RECORD(ScreenRecord, VANTREL_FIELD("screenIndex", screenIndex), VANTREL_FIELD("durationMs", durationMs),
            VANTREL_FIELD("fps", fps), VANTREL_FIELD("outPath", outPath))
    };

    // Alternatives in the order of Kind.
    using Value = std::variant<Notify, EnsurePermissions, RunShell, Status, Agent, RpcStatus, CanvasPresent, CanvasHide,
        CanvasEval, CanvasSnapshot, CanvasA2UI, NodeList, NodeDescribe, NodeInvoke, CameraSnap, CameraClip,
        ScreenRecord>;
    Value value;

    Kind kind() const { return Kind(value.index()); }
    friend bool operator==(const Request &, const Request &) = default;

    static std::optional<Request> fromJson(const protocol::AnyCodable &json, protocol::DecodingError *error = nullptr);
    static std::optional<Request> fromJsonBytes(QByteArrayView json, protocol::DecodingError *error = nullptr);
    protocol::AnyCodable toJson() const;
};

// ~/Library/Application Support/Vantrel/control.sock under the user's home folder, computed
// once. Defined only: nothing creates, serves or dials it.
const QString &controlSocketPath();
// The same rule for a given home folder.
QString controlSocketPath(const QString &home);

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::Request::Kind, { vantrel::Request::Kind::notify, "notify" },
    { vantrel::Request::Kind::ensurePermissions, "ensurePermissions" },
    { vantrel::Request::Kind::runShell, "runShell" }, { vantrel::Request::Kind::status, "status" },
    { vantrel::Request::Kind::agent, "agent" }, { vantrel::Request::Kind::rpcStatus, "rpcStatus" },
    { vantrel::Request::Kind::canvasPresent, "canvasPresent" }, { vantrel::Request::Kind::canvasHide, "canvasHide" },
    { vantrel::Request::Kind::canvasEval, "canvasEval" }, { vantrel::Request::Kind::canvasSnapshot, "canvasSnapshot" },
    { vantrel::Request::Kind::canvasA2UI, "canvasA2UI" }, { vantrel::Request::Kind::nodeList, "nodeList" },
    { vantrel::Request::Kind::nodeDescribe, "nodeDescribe" }, { vantrel::Request::Kind::nodeInvoke, "nodeInvoke" },
    { vantrel::Request::Kind::cameraSnap, "cameraSnap" }, { vantrel::Request::Kind::cameraClip, "cameraClip" },
    { vantrel::Request::Kind::screenRecord, "screenRecord" })
