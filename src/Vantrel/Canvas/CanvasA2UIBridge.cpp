#include "Vantrel/Canvas/CanvasA2UIBridge.h"

#include "Vantrel/Canvas/CanvasScheme.h"
#include "VantrelKit/NodeCommands/CanvasCommands.h"
#include "VantrelProtocol/Json.h"

#include <QUuid>

namespace vantrel::CanvasA2UIBridge {

using protocol::AnyCodable;

namespace {

QString schemesLiteral()
{
    QStringList quoted;
    for (const QString &scheme : CanvasScheme::allSchemes())
        quoted.append(CanvasScheme::jsStringLiteral(scheme));
    return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
}

std::optional<QString> trimmedString(const AnyCodable::Object &object, const char *key)
{
    const auto it = object.find(QString::fromLatin1(key));
    if (it == object.end() || !it->second.isString())
        return std::nullopt;
    const QString trimmed = it->second.asString().trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

int effectivePort(const QUrl &url)
{
    if (url.port() >= 0)
        return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

} // namespace

QString bridgeScript(const ScriptValues &values)
{
    const QString session
        = values.sessionKey.trimmed().isEmpty() ? QStringLiteral("main") : values.sessionKey.trimmed();
    QString script = QStringLiteral(R"JS((() => {
  try {
    const allowedSchemes = %1;
    const protocol = String(location.protocol || '').replace(/:$/, '');
    if (!allowedSchemes.includes(protocol)) return;
    if (globalThis.__vantrelA2UIBridgeInstalled) return;
    globalThis.__vantrelA2UIBridgeInstalled = true;
    const deepLinkKey = %2;
    const sessionKey = %3;
    const machineName = %4;
    const instanceId = %5;
    globalThis.addEventListener('a2uiaction', (evt) => {
      try {
        const payload = (evt && (evt.detail ?? evt.payload)) ?? null;
        if (!payload || payload.eventType !== 'a2ui.action') return;
        const action = payload.action ?? {};
        const name = typeof action.name === 'string' ? action.name : '';
        if (!name) return;
        const context = Array.isArray(action.context) ? action.context : [];
        const userAction = {
          id: (globalThis.crypto && typeof globalThis.crypto.randomUUID === 'function')
            ? globalThis.crypto.randomUUID() : String(Date.now()),
          name,
          surfaceId: payload.surfaceId ?? 'main',
          sourceComponentId: payload.sourceComponentId ?? '',
          dataContextPath: payload.dataContextPath ?? '',
          timestamp: new Date().toISOString(),
        };
        if (context.length > 0) userAction.context = context;
        const handler = globalThis.webkit && globalThis.webkit.messageHandlers
          && globalThis.webkit.messageHandlers.vantrelCanvasA2UIAction;
        const canPost = !!(handler && typeof handler.postMessage === 'function');
        const hostPresent = !!globalThis.vantrelA2UI || !!document.querySelector('vantrel-a2ui-host');
        if (hostPresent && canPost) return;
        if (canPost) { handler.postMessage({ userAction }); return; }
        let message = 'CANVAS_A2UI action=' + name + ' session=' + sessionKey + ' surface=' + userAction.surfaceId
          + ' component=' + (userAction.sourceComponentId || '-') + ' host=' + machineName.replace(/\s+/g, '_')
          + ' instance=' + instanceId;
        if (context.length > 0) message += ' ctx=' + JSON.stringify(context);
        message += ' default=update_canvas';
        const params = new URLSearchParams();
        params.set('message', message);
        params.set('sessionKey', sessionKey);
        params.set('thinking', 'low');
        params.set('deliver', 'false');
        params.set('channel', 'last');
        params.set('key', deepLinkKey);
        window.location.href = 'vantrel://agent?' + params.toString();
      } catch (e) {}
    }, true);
  } catch (e) {}
})();)JS");
    return script.arg(schemesLiteral(), CanvasScheme::jsStringLiteral(values.deepLinkKey),
        CanvasScheme::jsStringLiteral(session), CanvasScheme::jsStringLiteral(values.machineName),
        CanvasScheme::jsStringLiteral(values.instanceId));
}

bool acceptsPage(const QUrl &page, const std::optional<QString> &canvasHostUrl)
{
    if (!page.isValid())
        return false;
    if (CanvasScheme::isCanvasScheme(page.scheme()))
        return true;
    if (!canvasHostUrl)
        return false;
    const QUrl host(canvasHostUrl->trimmed());
    const QString scheme = page.scheme().toLower();
    if (!host.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return scheme == host.scheme().toLower() && page.host().compare(host.host(), Qt::CaseInsensitive) == 0
        && effectivePort(page) == effectivePort(host);
}

std::optional<Action> readAction(
    const QString &bodyJson, const QString &sessionKey, const QString &machineName, const QString &instanceId)
{
    const std::optional<AnyCodable> body = protocol::Json::parse(bodyJson.toUtf8());
    if (!body || !body->isObject() || body->asObject().empty())
        return std::nullopt;
    const AnyCodable::Object &object = body->asObject();
    AnyCodable::Object userAction;
    if (const auto it = object.find(QStringLiteral("userAction")); it != object.end()) {
        if (it->second.isObject())
            userAction = it->second.asObject();
    } else {
        userAction = object;
    }
    if (userAction.empty())
        return std::nullopt;
    const std::optional<QString> name = VantrelCanvasA2UIAction::extractActionName(userAction);
    if (!name)
        return std::nullopt;
    Action action;
    action.name = *name;
    action.id = trimmedString(userAction, "id").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    VantrelCanvasA2UIAction::AgentMessageContext context;
    context.actionName = *name;
    context.session.key = sessionKey;
    context.session.surfaceId = trimmedString(userAction, "surfaceId").value_or(QStringLiteral("main"));
    context.component.id = trimmedString(userAction, "sourceComponentId").value_or(QStringLiteral("-"));
    context.component.host = machineName;
    context.component.instanceId = instanceId.toLower();
    if (const auto it = userAction.find(QStringLiteral("context")); it != userAction.end())
        context.contextJSON = VantrelCanvasA2UIAction::compactJSON(it->second);
    action.agentMessage = VantrelCanvasA2UIAction::formatAgentMessage(context);
    return action;
}

} // namespace vantrel::CanvasA2UIBridge
