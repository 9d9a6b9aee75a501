// "system.which", "system.notify" and the two approvals commands.

#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/NodeMode/MacNodeRuntime.h"
#include "Vantrel/NodeMode/MacNodeSystemRecords.h"
#include "Vantrel/Overlay/NotifyOverlayController.h"
#include "VantrelProtocol/Json.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace vantrel {

namespace {

// A name that could leave the folder it is looked up in is never looked up.
bool isPlainName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QString snapshotJSON(ExecApprovalsSnapshot snapshot)
{
    snapshot.file = ExecApprovalsStore::redactForSnapshot(snapshot.file);
    return QString::fromUtf8(QJsonDocument(ExecApprovalsJson::encodeSnapshot(snapshot)).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<SetParams> SetParams::fromJson(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<SetParams> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    protocol::JsonError parseError;
    const std::optional<protocol::AnyCodable> document = protocol::Json::parse(json, &parseError);
    if (!document)
        return fail(parseError.message);
    if (!document->isObject())
        return fail(QStringLiteral("parameters are not an object"));
    const protocol::AnyCodable *file = document->find(QLatin1StringView("file"));
    if (!file || !file->isObject())
        return fail(QStringLiteral("file: expected an object"));
    QString fileError;
    std::optional<ExecApprovalsFile> decoded = ExecApprovalsJson::decode(*file, &fileError);
    if (!decoded)
        return fail(QStringLiteral("file: ") + fileError);
    SetParams params;
    params.file = std::move(*decoded);
    const protocol::AnyCodable *baseHash = document->find(QLatin1StringView("baseHash"));
    if (baseHash && baseHash->isString())
        params.baseHash = baseHash->asString();
    else if (baseHash && !baseHash->isNull())
        return fail(QStringLiteral("baseHash: expected a string"));
    return params;
}

QStringList MacNodeRuntime::searchFolders() const
{
    if (m_deps.searchFolders)
        return m_deps.searchFolders();
    return CommandResolver::preferredPaths(ToolContext::current());
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::handleSystemWhich(BridgeInvokeRequest request)
{
    const auto params = decodeParams<VantrelSystemWhichParams>(request.paramsJSON);
    QStringList names;
    for (const QString &bin : params.bins) {
        const QString name = bin.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    if (names.isEmpty())
        co_return failure(
            request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: bins required"));

    const QStringList folders = searchFolders();
    WhichPayload payload;
    for (const QString &name : names) {
        if (!isPlainName(name))
            continue;
        for (const QString &folder : folders) {
            const QString candidate
                = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
            const QFileInfo info(candidate);
            if (!info.isFile() || !info.isExecutable())
                continue;
            payload.bins.append(name);
            payload.paths.emplace(name, candidate);
            break;
        }
    }
    co_return success(request.id, encodePayload(payload));
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::handleSystemNotify(BridgeInvokeRequest request)
{
    const auto params = decodeParams<VantrelSystemNotifyParams>(request.paramsJSON);
    const QString title = params.title.trimmed();
    const QString body = params.body.trimmed();
    if (title.isEmpty() && body.isEmpty())
        co_return failure(
            request.id, VantrelNodeErrorCode::invalidRequest, QStringLiteral("INVALID_REQUEST: empty notification"));
    const VantrelNotificationDelivery delivery = params.delivery.value_or(VantrelNotificationDelivery::system);
    const auto presentOverlay = [this, &title, &body] {
        if (m_deps.presentOverlay)
            m_deps.presentOverlay(title, body, 6.0);
        else
            NotifyOverlayController::shared().present(title, body, 6.0);
    };
    if (delivery == VantrelNotificationDelivery::overlay) {
        presentOverlay();
        co_return success(request.id);
    }
    NotificationManager manager
        = m_deps.makeNotificationManager ? m_deps.makeNotificationManager() : NotificationManager();
    const bool posted = co_await manager.send(title, body, params.sound, params.priority);
    if (posted)
        co_return success(request.id);
    if (delivery == VantrelNotificationDelivery::autoDelivery) {
        presentOverlay();
        co_return success(request.id);
    }
    co_return failure(request.id, VantrelNodeErrorCode::unavailable, QStringLiteral("NOT_AUTHORIZED: notifications"));
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::handleSystemExecApprovalsGet(BridgeInvokeRequest request)
{
    ExecApprovalsStore::ensureFile();
    co_return success(request.id, snapshotJSON(ExecApprovalsStore::readSnapshot()));
}

QCoro::Task<BridgeInvokeResponse> MacNodeRuntime::handleSystemExecApprovalsSet(BridgeInvokeRequest request)
{
    if (!request.paramsJSON)
        throw NodeCommandError(QStringLiteral("INVALID_REQUEST: paramsJSON required"));
    QString decodeError;
    const std::optional<SetParams> params = SetParams::fromJson(request.paramsJSON->toUtf8(), &decodeError);
    if (!params)
        throw NodeCommandError(decodeError);

    std::optional<QString> refusal;
    QString notSaved;
    // The hash check and the save run under the store's lock with no wait in between, so two
    // edits of the same snapshot cannot both land.
    ExecApprovalsStore::withLock([&params, &refusal, &notSaved] {
        const ExecApprovalsFile current = ExecApprovalsStore::ensureFile();
        const ExecApprovalsSnapshot snapshot = ExecApprovalsStore::readSnapshot();
        if (snapshot.exists) {
            const QString baseHash = params->baseHash.value_or(QString()).trimmed();
            if (snapshot.hash.isEmpty()) {
                refusal = QStringLiteral("INVALID_REQUEST: exec approvals base hash unavailable; reload and retry");
                return;
            }
            if (baseHash.isEmpty()) {
                refusal = QStringLiteral("INVALID_REQUEST: exec approvals base hash required; reload and retry");
                return;
            }
            if (baseHash != snapshot.hash) {
                refusal = QStringLiteral("INVALID_REQUEST: exec approvals changed; reload and retry");
                return;
            }
        }
        ExecApprovalsFile next = ExecApprovalsStore::normalizeIncoming(params->file);
        // The socket belongs to this computer: whatever the sender put there is ignored, the
        // current path and token are kept (a token is made only when there is none).
        ExecApprovalsSocketConfig socket;
        const QString currentPath = current.socket ? current.socket->path.value_or(QString()).trimmed() : QString();
        const QString currentToken = current.socket ? current.socket->token.value_or(QString()).trimmed() : QString();
        socket.path = currentPath.isEmpty() ? ExecApprovalsStore::defaultSocketPath() : currentPath;
        socket.token = currentToken.isEmpty() ? ExecApprovalsStore::generateToken() : currentToken;
        next.socket = socket;
        ExecApprovalsStore::saveFile(next, &notSaved);
    });
    if (refusal)
        co_return failure(request.id, VantrelNodeErrorCode::invalidRequest, *refusal);
    // The sender learns that nothing changed, and so does the user of this computer.
    if (!notSaved.isEmpty()) {
        ExecApprovalsStore::tellNotSaved(notSaved);
        co_return failure(request.id, VantrelNodeErrorCode::unavailable,
            QStringLiteral("UNAVAILABLE: exec approvals not saved: ") + notSaved);
    }
    co_return success(request.id, snapshotJSON(ExecApprovalsStore::readSnapshot()));
}

} // namespace vantrel
