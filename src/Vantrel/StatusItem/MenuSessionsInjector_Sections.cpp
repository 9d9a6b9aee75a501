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

void MenuSessionsInjector::injectNodes(InjectableMenu &menu)
{
    menu.removeItemsWithTag(nodesTag);
    int index = findInsertIndex(menu);
    const double width = initialWidth(menu);
    menu.insertRow(index++, separatorRow(nodesTag));
    m_nodesSection->insertRows(menu, index, width, nodesTag);
}

} // namespace vantrel
