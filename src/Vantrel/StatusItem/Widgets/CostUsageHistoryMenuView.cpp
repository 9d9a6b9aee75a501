#include "Vantrel/StatusItem/Widgets/CostUsageHistoryMenuView.h"

#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Usage/CostUsageFormatting.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Days beyond this span from the first one are not drawn: a stray date decades away would
// otherwise squeeze every real bar into a hairline.
constexpr qint64 maxSpanDays = 3660;

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QWidget *makeChart(const GatewayCostUsageSummary &summary, const QPalette &palette, const QFont &font, QWidget *parent)
{
    const auto points = CostUsageHistoryMenuView::points(summary);
    auto *chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 10, 0)); // room for the last date's label
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);

    QDate first;
    for (const auto &[date, cost] : points) {
        if (!first.isValid() || date < first)
            first = date;
    }
    qint64 span = 1;
    for (const auto &[date, cost] : points)
        span = std::max(span, std::min(maxSpanDays, first.daysTo(date) + 1));

    auto *set = new QBarSet(QStringLiteral("Cost"));
    set->setColor(palette.color(QPalette::Highlight));
    set->setBorderColor(Qt::transparent);
    QList<qreal> values(span, 0.0);
    QList<bool> taken(span, false);
    double top = 0;
    for (const auto &[date, cost] : points) {
        const qint64 offset = first.daysTo(date);
        if (offset < 0 || offset >= span || taken[offset] || !std::isfinite(cost))
            continue;
        taken[offset] = true; // the first entry of a day decides
        values[offset] = cost;
        top = std::max(top, cost);
    }
    set->append(values);
    auto *series = new QBarSeries();
    series->setBarWidth(0.75);
    series->append(set);
    chart->addSeries(series);

    const QColor secondary = SystemTints::secondary(palette);
    QColor grid = secondary;
    grid.setAlphaF(0.18f);
    QFont small = font;
    small.setPointSizeF(std::max(6.5, font.pointSizeF() * 0.8));

    // A dated label every seven days from the first one; no vertical grid lines.
    auto *x = new QCategoryAxis();
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(-0.5, double(span) - 0.5);
    if (first.isValid()) {
        for (qint64 d = 0; d < span; d += 7)
            x->append(QLocale().toString(first.addDays(d), QStringLiteral("MMM d")), double(d));
    }
    x->setGridLineVisible(false);
    x->setLabelsFont(small);
    x->setLabelsColor(secondary);
    x->setLinePenColor(grid);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    auto *y = new QValueAxis();
    y->setRange(0, top > 0 ? top : 1);
    y->applyNiceNumbers();
    y->setLabelFormat(y->max() >= 10 ? QStringLiteral("$%.0f") : QStringLiteral("$%.1f"));
    y->setLabelsFont(small);
    y->setLabelsColor(secondary);
    y->setGridLineColor(grid);
    y->setLineVisible(false);
    y->setTickCount(3);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);

    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::NoBrush);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setFixedHeight(110);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setAccessibleName(QStringLiteral("Daily cost"));
    return view;
}

} // namespace

CostUsageHistoryMenuView::CostUsageHistoryMenuView(
    const GatewayCostUsageSummary &summary, double width, const QDateTime &now, QWidget *parent)
    : HighlightableRow(parent)
    , m_summary(summary)
    , m_today(now.toLocalTime().date())
{
    setMinimumWidth(std::max(1, int(std::lround(width))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);

    const QColor secondary = SystemTints::secondary(palette());
    const QColor primary = palette().color(QPalette::WindowText);
    QFont caption = font();
    caption.setPointSizeF(std::max(6.5, font().pointSizeF() * 0.75));
    QFont figure = font();
    figure.setPointSizeF(std::max(9.0, font().pointSizeF() * 1.4));
    figure.setWeight(QFont::DemiBold);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    auto column = [&](const QString &captionText, const QString &value) {
        auto *box = new QVBoxLayout();
        box->setSpacing(2);
        box->addWidget(textLabel(captionText, caption, secondary, this));
        box->addWidget(textLabel(value, figure, primary, this));
        header->addLayout(box);
    };
    column(QStringLiteral("Today"), todayText());
    column(spanCaption(), totalText());
    header->addStretch(1);
    layout->addLayout(header);

    layout->addWidget(makeChart(m_summary, palette(), font(), this));

    if (const QString footer = footerText(); !footer.isEmpty())
        layout->addWidget(textLabel(footer, caption, secondary, this));
    setAccessibleName(QStringLiteral("Today %1, %2 %3").arg(todayText(), spanCaption(), totalText()));
}

QString CostUsageHistoryMenuView::todayText() const
{
    return CostUsageFormatting::formatUsd(CostUsageDates::costOn(m_summary, m_today)).value_or(QStringLiteral("n/a"));
}

QString CostUsageHistoryMenuView::totalText() const
{
    return CostUsageFormatting::formatUsd(m_summary.totals.totalCost).value_or(QStringLiteral("n/a"));
}

QString CostUsageHistoryMenuView::spanCaption() const
{
    return QStringLiteral("Last ") + QString::number(m_summary.days) + QLatin1Char('d');
}

QString CostUsageHistoryMenuView::footerText() const
{
    if (m_summary.totals.missingCostEntries == 0)
        return {};
    return QStringLiteral("Partial: ") + QString::number(m_summary.totals.missingCostEntries)
        + QStringLiteral(" entries missing cost");
}

QList<QPair<QDate, double>> CostUsageHistoryMenuView::points(const GatewayCostUsageSummary &summary)
{
    QList<QPair<QDate, double>> result;
    for (const auto &day : summary.daily) {
        if (const auto date = CostUsageDates::parse(day.date))
            result.append({ *date, day.totals.totalCost });
    }
    return result;
}

} // namespace vantrel
