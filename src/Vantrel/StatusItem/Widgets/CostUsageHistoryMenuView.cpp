#include "Vantrel/StatusItem/Widgets/CostUsageHistoryMenuView.h"

#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Usage/CostUsageFormatting.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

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

// A bar per day on a dated axis (a label every seven days from the first day), with three
// light grid lines and their dollar values on the left. Painted directly: a charting library
// would bring the OpenGL stack into the app's start for one submenu.
class DailyCostChart : public QWidget
{
public:
    DailyCostChart(const GatewayCostUsageSummary &summary, QWidget *parent)
        : QWidget(parent)
    {
        const auto points = CostUsageHistoryMenuView::points(summary);
        for (const auto &[date, cost] : points) {
            if (!m_first.isValid() || date < m_first)
                m_first = date;
        }
        qint64 span = 1;
        for (const auto &[date, cost] : points)
            span = std::max(span, std::min(maxSpanDays, m_first.daysTo(date) + 1));
        m_values = QList<double>(span, 0.0);
        QList<bool> taken(span, false);
        for (const auto &[date, cost] : points) {
            const qint64 offset = m_first.daysTo(date);
            if (offset < 0 || offset >= span || taken.at(offset) || !std::isfinite(cost) || cost < 0)
                continue;
            taken[offset] = true; // the first entry of a day decides
            m_values[offset] = cost;
            m_top = std::max(m_top, cost);
        }
        m_top = niceCeiling(m_top);
        setFixedHeight(110);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Daily cost"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = SystemTints::secondary(palette());
        QColor grid = secondary;
        grid.setAlphaF(0.18f);
        QFont small = font();
        small.setPointSizeF(std::max(6.5, font().pointSizeF() * 0.8));
        painter.setFont(small);
        const QFontMetricsF metrics(small);

        const auto money = [this](double value) {
            return m_top >= 10 ? QStringLiteral("$%1").arg(value, 0, 'f', 0)
                               : QStringLiteral("$%1").arg(value, 0, 'f', 1);
        };
        const double labelWidth
            = std::max(metrics.horizontalAdvance(money(m_top)), metrics.horizontalAdvance(money(0)));
        const QRectF plot(
            labelWidth + 6, metrics.height() / 2, width() - labelWidth - 6 - 10, height() - metrics.height() * 1.5 - 6);
        if (plot.width() <= 0 || plot.height() <= 0)
            return;

        // Grid lines at zero, the middle and the top, with their values.
        for (int step = 0; step <= 2; ++step) {
            const double value = m_top * step / 2.0;
            const double y = plot.bottom() - plot.height() * step / 2.0;
            painter.setPen(QPen(grid, 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(secondary);
            painter.drawText(QRectF(0, y - metrics.height() / 2, labelWidth, metrics.height()),
                Qt::AlignRight | Qt::AlignVCenter, money(value));
        }

        const int span = int(m_values.size());
        const double slot = plot.width() / span;
        const double barWidth = std::max(1.0, slot * 0.75);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Highlight));
        for (int day = 0; day < span; ++day) {
            const double value = m_values.at(day);
            if (value <= 0)
                continue;
            const double h = std::max(1.0, plot.height() * value / m_top);
            const QRectF bar(plot.left() + slot * day + (slot - barWidth) / 2, plot.bottom() - h, barWidth, h);
            const double radius = std::min(2.0, barWidth / 2);
            painter.drawRoundedRect(bar, radius, radius);
        }

        // A dated label every seven days, centred under its day.
        if (!m_first.isValid())
            return;
        painter.setPen(secondary);
        for (int day = 0; day < span; day += 7) {
            const QString text = QLocale().toString(m_first.addDays(day), QStringLiteral("MMM d"));
            const double centre = plot.left() + slot * (day + 0.5);
            const double w = metrics.horizontalAdvance(text) + 2;
            const double left = std::clamp(centre - w / 2, 0.0, std::max(0.0, width() - w));
            painter.drawText(QRectF(left, plot.bottom() + 4, w, metrics.height()), Qt::AlignCenter, text);
        }
    }

private:
    // The axis top: 1, 2 or 5 times a power of ten at or above the highest day (1 when none).
    static double niceCeiling(double value)
    {
        if (!(value > 0) || !std::isfinite(value))
            return 1;
        const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
        for (const double step : { 1.0, 2.0, 5.0, 10.0 }) {
            if (step * magnitude >= value)
                return step * magnitude;
        }
        return 10 * magnitude;
    }

    QDate m_first;
    QList<double> m_values;
    double m_top = 0;
};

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

    layout->addWidget(new DailyCostChart(m_summary, this));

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
