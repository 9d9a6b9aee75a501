#pragma once
// The canvas family's records ("canvas.present", "canvas.navigate", "canvas.eval",
// "canvas.snapshot") and the agent-to-UI family's ("canvas.a2ui.push", "canvas.a2ui.pushJSONL"),
// with the A2UI JSON-lines reader and writer and the pieces of an A2UI user action's agent
// message. Defaults and clamps belong to the serving node, not to these records.

#include "DeviceCommands.h"

#include "VantrelIPC/IpcSchema.h"
#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// Where and how large the panel is to appear: the app's own placement record, one type under
// both names (each present member replaces that part of the frame; an empty one changes nothing).
using VantrelCanvasPlacement = CanvasPlacement;

enum class VantrelCanvasSnapshotFormat { png, jpeg };

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelCanvasSnapshotFormat, { vantrel::VantrelCanvasSnapshotFormat::png, "png" },
    { vantrel::VantrelCanvasSnapshotFormat::jpeg, "jpeg" })

namespace vantrel::protocol::coding {

// Read tolerantly: blanks around it and any letter case, "jpg" for "jpeg". Written as its
// raw value. rawValue/enumFromRaw stay exact.
template<> struct Codec<VantrelCanvasSnapshotFormat>
{
    static bool decode(const AnyCodable &in, VantrelCanvasSnapshotFormat &out, const Context &ctx)
    {
        if (!in.isString())
            return ctx.mismatch("a string");
        const QString text = in.asString().trimmed().toLower();
        if (text == QLatin1String("png")) {
            out = VantrelCanvasSnapshotFormat::png;
            return true;
        }
        if (text == QLatin1String("jpeg") || text == QLatin1String("jpg")) {
            out = VantrelCanvasSnapshotFormat::jpeg;
            return true;
        }
        return ctx.fail(DecodingError::Kind::DataCorrupted, QStringLiteral("Invalid snapshot format: ") + text);
    }
    static AnyCodable encode(VantrelCanvasSnapshotFormat v) { return AnyCodable(rawValue(v)); }
};

} // namespace vantrel::protocol::coding

namespace vantrel {

struct VantrelCanvasPresentParams
{
    std::optional<QString> url;
    std::optional<VantrelCanvasPlacement> placement;
    friend bool operator==(const VantrelCanvasPresentParams &, const VantrelCanvasPresentParams &) = default;
    VANTREL_RECORD(VantrelCanvasPresentParams, VANTREL_FIELD("url", url), VANTREL_FIELD("placement", placement))
};

struct VantrelCanvasNavigateParams
{
    QString url;
    friend bool operator==(const VantrelCanvasNavigateParams &, const VantrelCanvasNavigateParams &) = default;
    VANTREL_RECORD(VantrelCanvasNavigateParams, VANTREL_FIELD("url", url))
};

struct VantrelCanvasEvalParams
{
    QString javaScript;
    friend bool operator==(const VantrelCanvasEvalParams &, const VantrelCanvasEvalParams &) = default;
    VANTREL_RECORD(VantrelCanvasEvalParams, VANTREL_FIELD("javaScript", javaScript))
};

struct VantrelCanvasSnapshotParams
{
    std::optional<qint64> maxWidth;
    std::optional<double> quality;
    std::optional<VantrelCanvasSnapshotFormat> format;
    friend bool operator==(const VantrelCanvasSnapshotParams &, const VantrelCanvasSnapshotParams &) = default;
    VANTREL_RECORD(VantrelCanvasSnapshotParams, VANTREL_FIELD("maxWidth", maxWidth), VANTREL_FIELD("quality", quality),
        VANTREL_FIELD("format", format))
};

struct VantrelCanvasA2UIPushParams
{
    QList<protocol::AnyCodable> messages;
    friend bool operator==(const VantrelCanvasA2UIPushParams &, const VantrelCanvasA2UIPushParams &) = default;
    VANTREL_RECORD(VantrelCanvasA2UIPushParams, VANTREL_FIELD("messages", messages))
};

struct VantrelCanvasA2UIPushJSONLParams
{
    QString jsonl;
    friend bool operator==(const VantrelCanvasA2UIPushJSONLParams &, const VantrelCanvasA2UIPushJSONLParams &)
        = default;
    VANTREL_RECORD(VantrelCanvasA2UIPushJSONLParams, VANTREL_FIELD("jsonl", jsonl))
};

// A JSON-lines failure: domain "A2UI" with codes 1 to 3 for rule violations (their message
// names the line), domain "JSON" with code 0 for a line that is not JSON at all.
class VantrelA2UIError : public VantrelError
{
public:
    VantrelA2UIError(QString domain, int code, QString message)
        : VantrelError(message)
        , m_domain(std::move(domain))
        , m_code(code)
        , m_message(std::move(message))
    {
    }
    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    QString message() const override { return m_message; }

private:
    QString m_domain;
    int m_code;
    QString m_message;
};

namespace VantrelCanvasA2UIJSONL {

struct ParsedItem
{
    qint64 lineNumber = 0;
    protocol::AnyCodable message;
};

// One JSON value per non-blank line (blank lines keep their numbers). Throws VantrelA2UIError
// ("JSON") at the first line that is not JSON.
QList<ParsedItem> parse(const QString &text);
// Every item an object with exactly one A2UI 0.8 message key. Throws VantrelA2UIError ("A2UI").
void validateV0_8(const QList<ParsedItem> &items);
// parse, then validate the whole; the messages in line order.
QList<protocol::AnyCodable> decodeMessagesFromJSONL(const QString &text);
// One compact JSON array. Throws VantrelA2UIError ("JSON") when a value cannot be written.
QString encodeMessagesJSONArray(const QList<protocol::AnyCodable> &messages);

} // namespace VantrelCanvasA2UIJSONL

namespace VantrelCanvasA2UIAction {

struct AgentMessageContext
{
    struct Session
    {
        QString key;
        QString surfaceId;
    };
    struct Component
    {
        QString id;
        QString host;
        QString instanceId;
    };
    QString actionName;
    Session session;
    Component component;
    std::optional<QString> contextJSON;
};

// The trimmed "name", else the trimmed "action", each only as a non-empty string.
std::optional<QString> extractActionName(const protocol::AnyCodable::Object &userAction);
// Trimmed ("-" when empty), spaces to "_", every scalar outside [A-Za-z0-9_.:-] to "_".
QString sanitizeTagValue(const QString &value);
// Compact JSON of an object or array; nothing for anything else.
std::optional<QString> compactJSON(const std::optional<protocol::AnyCodable> &value);
// "CANVAS_A2UI action=… session=… surface=… component=… host=… instance=…[ ctx=…] default=update_canvas".
QString formatAgentMessage(const AgentMessageContext &context);
// A script that dispatches "vantrel:a2ui-action-status" with {id, ok, error} on window.
QString jsDispatchA2UIActionStatus(const QString &actionId, bool ok, const std::optional<QString> &error);

} // namespace VantrelCanvasA2UIAction

} // namespace vantrel
