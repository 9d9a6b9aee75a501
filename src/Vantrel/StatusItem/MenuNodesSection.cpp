// The nodes section of the status menu: the gateway row, then the connected devices.
#include "Vantrel/StatusItem/MenuNodesSection.h"

#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"

#include <QUrl>

#include <algorithm>

namespace vantrel {

MenuNodesSection::MenuNodesSection(Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    Q_ASSERT(m_services.environment && m_services.nodes);
}

NodeInfo MenuNodesSection::gatewayEntry() const
{
    const auto *env = m_services.environment;
    NodeInfo entry;
    entry.nodeId = QStringLiteral("gateway");
    entry.displayName = QStringLiteral("Gateway");
    entry.connected = env->channelState().isConnected();
    switch (env->connectionMode()) {
    case MenuConnectionMode::unconfigured:
        break;
    case MenuConnectionMode::local:
        entry.platform = QStringLiteral("local");
        if (const auto label = env->localEndpointHostLabel())
            entry.remoteIp = *label;
        else
            entry.remoteIp = QStringLiteral("127.0.0.1:") + QString::number(env->gatewayPort());
        break;
    case MenuConnectionMode::cloud:
    case MenuConnectionMode::remote:
        entry.platform = QStringLiteral("remote");
        if (env->remoteTransport() == MenuRemoteTransport::direct) {
            const QString text = env->remoteUrl().trimmed();
            const QUrl url(text, QUrl::StrictMode);
            if (url.isValid() && !url.host().isEmpty())
                entry.remoteIp
                    = url.port() >= 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
            else if (!text.isEmpty())
                entry.remoteIp = text;
        } else {
            const QString target = env->remoteTarget();
            if (const auto parsed = CommandResolver::parseSSHTarget(target))
                entry.remoteIp = parsed->port == CommandResolver::defaultSSHPort
                    ? parsed->host
                    : parsed->host + QLatin1Char(':') + QString::number(parsed->port);
            else if (!target.trimmed().isEmpty())
                entry.remoteIp = target.trimmed();
        }
        break;
    }
    return entry;
}

QList<NodeInfo> MenuNodesSection::sortedNodeEntries() const
{
    QList<NodeInfo> entries;
    for (const auto &node : m_services.nodes->nodes()) {
        if (node.connected.value_or(false))
            entries.append(node);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const NodeInfo &a, const NodeInfo &b) {
        const bool pa = a.paired.value_or(false);
        const bool pb = b.paired.value_or(false);
        if (pa != pb)
            return pa;
        const QString na = NodeMenuEntryFormatter::primaryName(a).toLower();
        const QString nb = NodeMenuEntryFormatter::primaryName(b).toLower();
        if (na != nb)
            return na < nb;
        return a.nodeId < b.nodeId;
    });
    return entries;
}

MenuRow MenuNodesSection::makeNodeItem(const NodeInfo &entry, double width, int withTag)
{
    MenuRow row;
    row.kind = MenuRow::Kind::nodeRow;
    row.tag = withTag;
    row.highlights = true;
    row.node = entry;
    row.width = width;
    row.representedObject = NodeMenuEntryFormatter::summaryText(entry);
    row.title = row.representedObject;
    QPointer<MenuNodesSection> self(this);
    const QString summary = row.representedObject;
    row.trigger = [self, summary] {
        if (self)
            self->copyNodeValue(summary);
    };
    row.submenu = std::make_shared<MenuModel>(buildNodeSubmenu(entry, width));
    return row;
}

MenuRow MenuNodesSection::makeNodeCopyItem(const QString &label, const QString &value)
{
    MenuRow row;
    row.title = label + QStringLiteral(": ") + value;
    row.representedObject = value;
    QPointer<MenuNodesSection> self(this);
    row.trigger = [self, value] {
        if (self)
            self->copyNodeValue(value);
    };
    return row;
}

MenuModel MenuNodesSection::buildNodeSubmenu(const NodeInfo &entry, double width)
{
    MenuModel menu;
    auto plain = [&](const QString &title) {
        MenuRow row;
        row.title = title;
        row.enabled = false;
        menu.rows.append(row);
    };
    auto joined = [](const std::optional<QList<QString>> &list) {
        QStringList kept;
        if (list) {
            for (const auto &item : *list) {
                if (!item.trimmed().isEmpty())
                    kept << item;
            }
        }
        return kept.join(QStringLiteral(", "));
    };
    menu.rows.append(makeNodeCopyItem(QStringLiteral("Node ID"), entry.nodeId));
    if (const QString name = entry.displayName.value_or(QString()).trimmed(); !name.isEmpty())
        menu.rows.append(makeNodeCopyItem(QStringLiteral("Name"), name));
    if (const QString ip = entry.remoteIp.value_or(QString()).trimmed(); !ip.isEmpty())
        menu.rows.append(makeNodeCopyItem(QStringLiteral("IP"), ip));
    menu.rows.append(makeNodeCopyItem(QStringLiteral("Status"), NodeMenuEntryFormatter::statusWord(entry)));
    if (const auto platform = NodeMenuEntryFormatter::platformText(entry))
        menu.rows.append(makeNodeCopyItem(QStringLiteral("Platform"), *platform));
    if (const auto versions = NodeMenuEntryFormatter::versionLabels(entry, false); !versions.isEmpty())
        menu.rows.append(makeNodeCopyItem(QStringLiteral("Version"), versions.join(QStringLiteral(" \u00b7 "))));
    plain(QStringLiteral("Connected: ")
        + (entry.connected.value_or(false) ? QStringLiteral("Yes") : QStringLiteral("No")));
    plain(QStringLiteral("Paired: ") + (entry.paired.value_or(false) ? QStringLiteral("Yes") : QStringLiteral("No")));
    if (const QString caps = joined(entry.caps); !caps.isEmpty())
        menu.rows.append(makeNodeCopyItem(QStringLiteral("Caps"), caps));
    if (const QString commands = joined(entry.commands); !commands.isEmpty()) {
        MenuRow row;
        row.kind = MenuRow::Kind::multiline;
        row.highlights = true;
        row.label = QStringLiteral("Commands");
        row.value = commands;
        row.title = QStringLiteral("Commands: ") + commands;
        row.representedObject = commands;
        row.width = width;
        QPointer<MenuNodesSection> self(this);
        row.trigger = [self, commands] {
            if (self)
                self->copyNodeValue(commands);
        };
        menu.rows.append(row);
    }
    return menu;
}

void MenuNodesSection::copyNodeValue(const QVariant &represented)
{
    if (represented.typeId() == QMetaType::QString)
        m_services.environment->copyToClipboard(represented.toString());
}

void MenuNodesSection::insertRows(InjectableMenu &menu, int index, double width, int withTag)
{
    const QList<NodeInfo> entries = sortedNodeEntries();
    const auto state = m_services.environment->channelState();

    menu.insertRow(index++, makeNodeItem(gatewayEntry(), width, withTag));
    if (state.kind == ControlChannelState::Kind::connecting) {
        menu.insertRow(index++,
            MenuSessionsInjector::makeMessageItem(
                QStringLiteral("Connecting\u2026"), QStringLiteral("circle.dashed"), width, withTag));
        return;
    }
    if (!state.isConnected())
        return;

    const auto *nodes = m_services.nodes;
    if (const QString error = nodes->lastError().value_or(QString()).trimmed(); !error.isEmpty()) {
        menu.insertRow(index++,
            MenuSessionsInjector::makeMessageItem(
                QStringLiteral("Error: ") + error, QStringLiteral("exclamationmark.triangle"), width, withTag));
    } else if (const QString status = nodes->statusMessage().value_or(QString()).trimmed(); !status.isEmpty()) {
        menu.insertRow(
            index++, MenuSessionsInjector::makeMessageItem(status, QStringLiteral("info.circle"), width, withTag));
    }
    if (entries.isEmpty()) {
        menu.insertRow(index++,
            MenuSessionsInjector::makeMessageItem(
                nodes->isLoading() ? QStringLiteral("Loading devices\u2026") : QStringLiteral("No devices yet"),
                QStringLiteral("circle.dashed"), width, withTag));
        return;
    }
    for (int i = 0; i < entries.size() && i < 8; ++i)
        menu.insertRow(index++, makeNodeItem(entries[i], width, withTag));
    if (entries.size() > 8) {
        MenuRow more;
        more.tag = withTag;
        more.title = QStringLiteral("More Devices\u2026");
        more.symbol = QStringLiteral("ellipsis.circle");
        more.submenu = std::make_shared<MenuModel>();
        for (int i = 8; i < entries.size(); ++i)
            more.submenu->rows.append(makeNodeItem(entries[i], width, 0));
        menu.insertRow(index++, more);
    }
}

} // namespace vantrel
