// The usage, cost and nodes sections of the status menu.
#include "Vantrel/StatusItem/MenuSessionsInjector.h"

#include "Vantrel/Usage/CostUsageFormatting.h"

#include <QUrl>

#include <algorithm>

namespace vantrel {

namespace {
MenuRow separatorRow(int tag)
{
    MenuRow row;
    row.kind = MenuRow::Kind::separator;
    row.tag = tag;
    row.enabled = false;
    return row;
}

// user@host:port; the port defaults to 22.
struct SshTarget
{
    QString host;
    int port = 22;
};

std::optional<SshTarget> parseSshTarget(const QString &text)
{
    QString rest = text.trimmed();
    if (rest.isEmpty() || rest.contains(QLatin1Char(' ')))
        return std::nullopt;
    const int at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        rest = rest.mid(at + 1);
    SshTarget target;
    const int colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const int port = rest.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return std::nullopt;
        target.port = port;
        rest = rest.left(colon);
    }
    if (rest.isEmpty())
        return std::nullopt;
    target.host = rest;
    return target;
}
} // namespace

int MenuSessionsInjector::applySeparatorRule(InjectableMenu &menu, int index, int withTag)
{
    if (index > 0 && !menu.isSeparator(index - 1)) {
        menu.insertRow(index, separatorRow(withTag));
        ++index;
    }
    return index;
}

std::optional<QString> MenuSessionsInjector::selectedUsageProviderId() const
{
    if (!m_cachedSnapshot)
        return std::nullopt;
    const QString model = m_cachedSnapshot->defaults.model.trimmed();
    const int slash = model.indexOf(QLatin1Char('/'));
    if (model.isEmpty() || slash < 0)
        return std::nullopt;
    const QString provider = model.left(slash).trimmed().toLower();
    if (provider.isEmpty())
        return std::nullopt;
    return provider;
}

QString MenuSessionsInjector::costFallbackTitle(const GatewayCostUsageSummary &summary, const QDateTime &now)
{
    const auto usd = [](std::optional<double> value) {
        return CostUsageFormatting::formatUsd(value).value_or(QStringLiteral("n/a"));
    };
    QString title = QStringLiteral("Today ") + usd(CostUsageDates::costOn(summary, now.toLocalTime().date()))
        + QStringLiteral(" \u00b7 Last ") + QString::number(summary.days) + QStringLiteral("d ")
        + usd(summary.totals.totalCost);
    if (summary.totals.missingCostEntries != 0)
        title += QStringLiteral(" \u00b7 Partial: ") + QString::number(summary.totals.missingCostEntries)
            + QStringLiteral(" entries missing cost");
    return title;
}

QString MenuSessionsInjector::compactUsageError(const QString &description)
{
    const QString text = description.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Usage unavailable");
    if (text.size() < 91)
        return text;
    return text.left(87) + QStringLiteral("\u2026");
}

int MenuSessionsInjector::insertUsageSection(InjectableMenu &menu, int index, double width)
{
    const QList<UsageRow> rows = m_cachedUsageSummary ? m_cachedUsageSummary->primaryRows() : QList<UsageRow>();
    if (rows.isEmpty())
        return index;
    index = applySeparatorRule(menu, index, tag);

    MenuRow header;
    header.kind = MenuRow::Kind::usageHeader;
    header.tag = tag;
    header.enabled = false;
    header.headerCount = int(rows.size());
    header.title = QStringLiteral("Usage \u00b7 ") + usageSubtitle(int(rows.size()));
    header.width = width;
    menu.insertRow(index++, header);

    auto usageRow = [&](const UsageRow &usage, bool chevron) {
        MenuRow row;
        row.kind = MenuRow::Kind::usageRow;
        row.tag = tag;
        row.usage = usage;
        row.showsChevron = chevron;
        row.width = width;
        row.now = m_services.environment->now();
        row.title = usage.titleText() + QStringLiteral(" \u00b7 ") + usage.detailText(row.now);
        return row;
    };

    const auto selectedId = selectedUsageProviderId();
    if (selectedId && rows.size() > 1) {
        const auto selected = std::find_if(
            rows.begin(), rows.end(), [&](const UsageRow &r) { return r.providerId.toLower() == *selectedId; });
        if (selected != rows.end()) {
            QList<UsageRow> others;
            for (const auto &r : rows) {
                if (r.providerId.toLower() != *selectedId)
                    others.append(r);
            }
            MenuRow row = usageRow(*selected, !others.isEmpty());
            row.highlights = true;
            if (!others.isEmpty())
                row.submenu = std::make_shared<MenuModel>(buildUsageOverflowMenu(others, width));
            menu.insertRow(index++, row);
            return index;
        }
    }
    for (const auto &r : rows) {
        MenuRow row = usageRow(r, false);
        row.enabled = false;
        menu.insertRow(index++, row);
    }
    return index;
}

MenuModel MenuSessionsInjector::buildUsageOverflowMenu(const QList<UsageRow> &rows, double width) const
{
    MenuModel menu;
    for (const auto &usage : rows) {
        MenuRow row;
        row.kind = MenuRow::Kind::usageRow;
        row.tag = tag;
        row.enabled = false;
        row.usage = usage;
        row.width = width;
        row.now = m_services.environment->now();
        row.title = usage.titleText() + QStringLiteral(" \u00b7 ") + usage.detailText(row.now);
        menu.rows.append(row);
    }
    return menu;
}

int MenuSessionsInjector::insertCostUsageSection(InjectableMenu &menu, int index, double width)
{
    if (!m_services.environment->channelState().isConnected())
        return index;
    auto submenu = buildCostUsageSubmenu(width);
    if (!submenu)
        return index;
    index = applySeparatorRule(menu, index, tag);
    MenuRow item;
    item.tag = tag;
    item.title = QStringLiteral("Usage cost (30 days)");
    item.symbol = QStringLiteral("chart.bar.xaxis");
    item.submenu = std::move(submenu);
    menu.insertRow(index++, item);
    return index;
}

std::shared_ptr<MenuModel> MenuSessionsInjector::buildCostUsageSubmenu(double width) const
{
    if (m_cachedCostErrorText && !m_cachedCostErrorText->isEmpty() && !m_cachedCostSummary) {
        auto menu = std::make_shared<MenuModel>();
        MenuRow row;
        row.title = *m_cachedCostErrorText;
        row.enabled = false;
        menu->rows.append(row);
        return menu;
    }
    if (!m_cachedCostSummary || m_cachedCostSummary->daily.isEmpty())
        return nullptr;
    auto menu = std::make_shared<MenuModel>();
    MenuRow row;
    row.kind = MenuRow::Kind::costChart;
    row.enabled = false;
    row.cost = m_cachedCostSummary;
    row.width = width;
    row.representedObject = QStringLiteral("costUsageChart");
    row.now = m_services.environment->now();
    row.title = costFallbackTitle(*m_cachedCostSummary, row.now);
    menu->rows.append(row);
    return menu;
}

// Nodes -----------------------------------------------------------------------------------

NodeInfo MenuSessionsInjector::gatewayEntry() const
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
            if (const auto parsed = parseSshTarget(target))
                entry.remoteIp = parsed->port == 22 ? parsed->host
                                                    : parsed->host + QLatin1Char(':') + QString::number(parsed->port);
            else if (!target.trimmed().isEmpty())
                entry.remoteIp = target.trimmed();
        }
        break;
    }
    return entry;
}

QList<NodeInfo> MenuSessionsInjector::sortedNodeEntries() const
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

MenuRow MenuSessionsInjector::makeNodeItem(const NodeInfo &entry, double width, int withTag)
{
    MenuRow row;
    row.kind = MenuRow::Kind::nodeRow;
    row.tag = withTag;
    row.highlights = true;
    row.node = entry;
    row.width = width;
    row.representedObject = NodeMenuEntryFormatter::summaryText(entry);
    row.title = row.representedObject;
    QPointer<MenuSessionsInjector> self(this);
    const QString summary = row.representedObject;
    row.trigger = [self, summary] {
        if (self)
            self->copyNodeValue(summary);
    };
    row.submenu = std::make_shared<MenuModel>(buildNodeSubmenu(entry, width));
    return row;
}

MenuRow MenuSessionsInjector::makeNodeCopyItem(const QString &label, const QString &value)
{
    MenuRow row;
    row.title = label + QStringLiteral(": ") + value;
    row.representedObject = value;
    QPointer<MenuSessionsInjector> self(this);
    row.trigger = [self, value] {
        if (self)
            self->copyNodeValue(value);
    };
    return row;
}

MenuModel MenuSessionsInjector::buildNodeSubmenu(const NodeInfo &entry, double width)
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
        QPointer<MenuSessionsInjector> self(this);
        row.trigger = [self, commands] {
            if (self)
                self->copyNodeValue(commands);
        };
        menu.rows.append(row);
    }
    return menu;
}

void MenuSessionsInjector::copyNodeValue(const QVariant &represented)
{
    if (represented.typeId() == QMetaType::QString)
        m_services.environment->copyToClipboard(represented.toString());
}

void MenuSessionsInjector::injectNodes(InjectableMenu &menu)
{
    menu.removeItemsWithTag(nodesTag);
    int index = findInsertIndex(menu);
    const double width = initialWidth(menu);
    const QList<NodeInfo> entries = sortedNodeEntries();
    const auto state = m_services.environment->channelState();

    menu.insertRow(index++, separatorRow(nodesTag));
    menu.insertRow(index++, makeNodeItem(gatewayEntry(), width, nodesTag));
    if (state.kind == ControlChannelState::Kind::connecting) {
        menu.insertRow(index++,
            makeMessageItem(QStringLiteral("Connecting\u2026"), QStringLiteral("circle.dashed"), width, nodesTag));
        return;
    }
    if (!state.isConnected())
        return;

    const auto *nodes = m_services.nodes;
    if (const QString error = nodes->lastError().value_or(QString()).trimmed(); !error.isEmpty()) {
        menu.insertRow(index++,
            makeMessageItem(
                QStringLiteral("Error: ") + error, QStringLiteral("exclamationmark.triangle"), width, nodesTag));
    } else if (const QString status = nodes->statusMessage().value_or(QString()).trimmed(); !status.isEmpty()) {
        menu.insertRow(index++, makeMessageItem(status, QStringLiteral("info.circle"), width, nodesTag));
    }
    if (entries.isEmpty()) {
        menu.insertRow(index++,
            makeMessageItem(
                nodes->isLoading() ? QStringLiteral("Loading devices\u2026") : QStringLiteral("No devices yet"),
                QStringLiteral("circle.dashed"), width, nodesTag));
        return;
    }
    for (int i = 0; i < entries.size() && i < 8; ++i)
        menu.insertRow(index++, makeNodeItem(entries[i], width, nodesTag));
    if (entries.size() > 8) {
        MenuRow more;
        more.tag = nodesTag;
        more.title = QStringLiteral("More Devices\u2026");
        more.symbol = QStringLiteral("ellipsis.circle");
        more.submenu = std::make_shared<MenuModel>();
        for (int i = 8; i < entries.size(); ++i)
            more.submenu->rows.append(makeNodeItem(entries[i], width, 0));
        menu.insertRow(index++, more);
    }
}

} // namespace vantrel
