// The sessions settings pane filled from the development gateway's seeded store, empty, and
// after a failed load.
#include "DevGateway.h"
#include "DevGatewayHandlers.h"
#include "DevGatewayMenuHandlers.h"
#include "Vantrel/Sessions/GatewaySessionLoader.h"
#include "Vantrel/Sessions/Widgets/SessionsSettings.h"
#include "VantrelProtocol/Json.h"
#include "ViewShots.h"

#include <QDateTime>

using namespace vantrel;

namespace {

// The seeded store as "sessions.list" answers it, decoded by the app's own loader.
QList<SessionRow> seededRows()
{
    devgateway::DevGatewayState state;
    devgateway::menu::seedSessions(state);
    const auto reply = devgateway::devGatewayHandlers().at(QStringLiteral("sessions.list"))(state,
        protocol::AnyCodable(protocol::AnyCodable::Object {
            { QStringLiteral("includeGlobal"), true }, { QStringLiteral("includeUnknown"), true } }));
    const auto *payload = std::get_if<protocol::AnyCodable>(&reply);
    if (!payload)
        return {};
    return GatewaySessionLoader::decodeSnapshot(protocol::Json::serialize(*payload).value_or(QByteArray())).rows;
}

std::unique_ptr<SessionsSettings> pane()
{
    auto widget = std::make_unique<SessionsSettings>(
        nullptr, [] { return QDateTime::currentDateTimeUtc(); }, true);
    widget->resize(600, 720);
    return widget;
}

} // namespace

VANTREL_VIEW_SHOT("sessions-pane")
{
    auto widget = pane();
    widget->showRows(seededRows());
    shot.save(widget.get(), QStringLiteral("sessions-pane"));
}

VANTREL_VIEW_SHOT("sessions-pane-empty")
{
    auto widget = pane();
    widget->resize(600, 240);
    shot.save(widget.get(), QStringLiteral("sessions-pane-empty"));
}

VANTREL_VIEW_SHOT("sessions-pane-error")
{
    auto widget = pane();
    widget->resize(600, 240);
    widget->showRows(
        {}, QStringLiteral("Could not reach the gateway for sessions: Connection refused (ws://127.0.0.1:18789)"));
    shot.save(widget.get(), QStringLiteral("sessions-pane-error"));
}
