#pragma once
// The cost submenu's panel: today's cost beside the span's total, a bar per day of the
// account on a dated axis (a label every seven days), and a note when some usage had no cost.

#include "Vantrel/StatusItem/Widgets/HighlightableRow.h"
#include "Vantrel/Usage/UsageRecords.h"

#include <QDate>
#include <QDateTime>

class QLabel;

namespace vantrel {

class CostUsageHistoryMenuView : public HighlightableRow
{
    Q_OBJECT
public:
    // now decides which day is today (in the local time zone).
    CostUsageHistoryMenuView(
        const GatewayCostUsageSummary &summary, double width, const QDateTime &now, QWidget *parent = nullptr);

    QString todayText() const;
    QString totalText() const;
    QString spanCaption() const;
    // Empty when every entry had a cost.
    QString footerText() const;
    // One (day, cost) per entry whose date parses, in the account's order.
    static QList<QPair<QDate, double>> points(const GatewayCostUsageSummary &summary);

private:
    GatewayCostUsageSummary m_summary;
    QDate m_today;
};

} // namespace vantrel
