#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include "Vantrel/StatusItem/StatusGlyphs.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {
QFont captionFont(const QWidget *w, bool semibold = false)
{
    QFont f = w->font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    if (semibold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setColor(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QLabel *glyphLabel(const QString &symbol, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
    QImage image = StatusGlyphs::render(symbol, int(size * dpr), color);
    image.setDevicePixelRatio(dpr);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(size, size);
    label->setProperty("glyph", symbol);
    return label;
}

// Elides a label's text to its width; the full text stays available as the tooltip.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
        , m_mode(mode)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::setText(fontMetrics().elidedText(m_full, m_mode, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
    Qt::TextElideMode m_mode;
};

class MessageRow : public HighlightableRow
{
public:
    MessageRow(const QString &text, const QString &symbol)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(18, 6, 12, 6);
        layout->setSpacing(8);
        m_glyph = glyphLabel(symbol, 12, secondaryColor(), this);
        layout->addWidget(m_glyph, 0, Qt::AlignTop);
        m_text = plainLabel(text, this);
        m_text->setFont(captionFont(this));
        m_text->setWordWrap(true);
        layout->addWidget(m_text, 1);
        setColor(m_text, secondaryColor());
    }

private:
    QLabel *m_glyph;
    QLabel *m_text;
};

class SessionRowView : public HighlightableRow
{
public:
    SessionRowView(const SessionRow &row, const QString &mainKey, int barHeight)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 4, 14, 4);
        layout->setSpacing(4);
        auto *line = new QHBoxLayout();
        line->setSpacing(8);
        m_name = new ElidedLabel(row.displayName.value_or(row.key), Qt::ElideMiddle, this);
        m_name->setFont(captionFont(this, VantrelRuntimeState::sessionKeysMatch(row.key, mainKey)));
        m_tokens = plainLabel(SessionTokenStats::formatKTokens(row.tokens.total) + QLatin1Char('/')
                + SessionTokenStats::formatKTokens(row.tokens.contextTokens),
            this);
        m_tokens->setFont(captionFont(this));
        m_chevron = glyphLabel(QStringLiteral("chevron.right"), 10, secondaryColor(), this);
        line->addWidget(m_name, 1);
        line->addWidget(m_tokens);
        line->addWidget(m_chevron);
        layout->addLayout(line);
        layout->addWidget(new ContextUsageBar(row.tokens.total, row.tokens.contextTokens, barHeight, this));
        setMenuItemHighlighted(false);
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_name, primaryColor());
        setColor(m_tokens, secondaryColor());
    }

private:
    QLabel *m_name;
    QLabel *m_tokens;
    QLabel *m_chevron;
};

class UsageBar : public QWidget
{
public:
    UsageBar(double percent, int height, QWidget *parent)
        : QWidget(parent)
        , m_percent(percent)
        , m_height(height)
    {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.15f);
        const double r = m_height / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(rect(), r, r);
        const double share = std::clamp(m_percent / 100.0, 0.0, 1.0);
        QColor fill = m_percent >= 95 ? QColor(255, 59, 48)
            : m_percent >= 80         ? QColor(255, 149, 0)
                                      : palette().color(QPalette::Highlight);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0, 0, width() * share, height()), r, r);
    }

private:
    double m_percent;
    int m_height;
};

class UsageRowView : public HighlightableRow
{
public:
    UsageRowView(const UsageRow &row, bool chevron, int barHeight)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 4, 14, 4);
        layout->setSpacing(4);
        layout->addWidget(new UsageBar(row.usedPercent.value_or(0), barHeight, this));
        auto *line = new QHBoxLayout();
        m_title = plainLabel(row.titleText(), this);
        m_title->setFont(captionFont(this, true));
        QString detail = row.detailText(QDateTime::currentDateTimeUtc());
        // Many desktop fonts have no stopwatch sign; words read better than a missing glyph.
        if (!QFontMetrics(captionFont(this)).inFontUcs4(0x23F1))
            detail.replace(QChar(0x23F1), QStringLiteral("resets in "));
        m_detail = new ElidedLabel(detail, Qt::ElideRight, this);
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_detail->setFont(captionFont(this));
        line->addWidget(m_title);
        line->addWidget(m_detail, 1);
        if (chevron)
            line->addWidget(glyphLabel(QStringLiteral("chevron.right"), 10, secondaryColor(), this));
        layout->addLayout(line);
        setMenuItemHighlighted(false);
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_title, primaryColor());
        setColor(m_detail, secondaryColor());
    }

private:
    QLabel *m_title;
    QLabel *m_detail;
};

class NodeRowView : public HighlightableRow
{
public:
    explicit NodeRowView(const NodeInfo &entry)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(22, 5, 14, 5);
        layout->setSpacing(8);
        const bool connected = entry.connected.value_or(false);
        m_dot = new QWidget(this);
        m_dot->setFixedSize(7, 7);
        m_dot->setAutoFillBackground(false);
        m_dotColor = connected ? QColor(52, 199, 89) : palette().color(QPalette::PlaceholderText);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(1);
        m_name = plainLabel(NodeMenuEntryFormatter::primaryName(entry), this);
        m_name->setFont(captionFont(this, true));
        QStringList detail { NodeMenuEntryFormatter::statusWord(entry) };
        if (const QString ip = entry.remoteIp.value_or(QString()).trimmed(); !ip.isEmpty())
            detail << ip;
        if (const auto platform = NodeMenuEntryFormatter::platformText(entry))
            detail << *platform;
        m_detail = new ElidedLabel(detail.join(QStringLiteral(" \u00b7 ")), Qt::ElideRight, this);
        m_detail->setFont(captionFont(this));
        texts->addWidget(m_name);
        texts->addWidget(m_detail);
        layout->addWidget(m_dot, 0, Qt::AlignVCenter);
        layout->addLayout(texts, 1);
        layout->addWidget(glyphLabel(QStringLiteral("chevron.right"), 10, secondaryColor(), this));
        setMenuItemHighlighted(false);
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_name, primaryColor());
        setColor(m_detail, secondaryColor());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        HighlightableRow::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_dotColor);
        p.drawEllipse(m_dot->geometry());
    }

private:
    QWidget *m_dot;
    QColor m_dotColor;
    QLabel *m_name;
    QLabel *m_detail;
};

class MultilineView : public HighlightableRow
{
public:
    MultilineView(const QString &label, const QString &value)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 4, 12, 4);
        layout->setSpacing(2);
        m_label = plainLabel(label, this);
        m_label->setFont(captionFont(this, true));
        m_value = plainLabel(value, this);
        m_value->setFont(captionFont(this));
        m_value->setWordWrap(true);
        layout->addWidget(m_label);
        layout->addWidget(m_value);
        setMenuItemHighlighted(false);
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_label, secondaryColor());
        setColor(m_value, primaryColor());
    }

private:
    QLabel *m_label;
    QLabel *m_value;
};

class PreviewView : public HighlightableRow
{
public:
    explicit PreviewView(std::shared_ptr<SessionPreviewSlot> slot)
        : m_slot(std::move(slot))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(18, 6, 12, 6);
        m_layout->setSpacing(4);
        rebuild();
        connect(m_slot.get(), &SessionPreviewSlot::changed, this, [this] { rebuild(); });
    }

private:
    void rebuild()
    {
        while (auto *item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto *title = plainLabel(m_slot->title(), this);
        title->setFont(captionFont(this, true));
        setColor(title, secondaryColor());
        m_layout->addWidget(title);
        const auto &snapshot = m_slot->snapshot();
        using S = SessionMenuPreviewSnapshot::Status;
        auto placeholder = [&](const QString &text) {
            auto *l = plainLabel(text, this);
            l->setFont(captionFont(this));
            setColor(l, secondaryColor());
            m_layout->addWidget(l);
        };
        if (snapshot.status == S::loading)
            placeholder(QStringLiteral("Loading preview\u2026"));
        else if (snapshot.status == S::empty || (snapshot.status == S::ready && snapshot.items.isEmpty()))
            placeholder(QStringLiteral("No recent messages"));
        else if (snapshot.status == S::error)
            placeholder(snapshot.errorText.isEmpty() ? QStringLiteral("Preview unavailable") : snapshot.errorText);
        else {
            for (const auto &item : snapshot.items) {
                auto *role = plainLabel(item.role, this);
                role->setFont(captionFont(this, true));
                setColor(role,
                    item.role == QLatin1String("user") ? palette().color(QPalette::Highlight) : QColor(52, 199, 89));
                QStringList lines = item.text.split(QLatin1Char('\n'));
                const bool cut = lines.size() > m_slot->maxLines();
                lines = lines.mid(0, m_slot->maxLines());
                auto *text
                    = plainLabel(lines.join(QLatin1Char('\n')) + (cut ? QStringLiteral("\u2026") : QString()), this);
                text->setFont(captionFont(this));
                text->setWordWrap(true);
                setColor(text, primaryColor());
                m_layout->addWidget(role);
                m_layout->addWidget(text);
            }
        }
        adjustSize();
        if (auto *host = qobject_cast<HighlightedMenuItemHostView *>(parentWidget()))
            host->replaceRow(this, host->width());
    }

    std::shared_ptr<SessionPreviewSlot> m_slot;
    QVBoxLayout *m_layout;
};

class CostChartView : public HighlightableRow
{
public:
    explicit CostChartView(const GatewayCostUsageSummary &summary)
        : m_summary(summary)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 8, 12, 8);
        auto *title = plainLabel(QStringLiteral("Cost \u00b7 %1 days \u00b7 $%2")
                                     .arg(summary.days)
                                     .arg(QString::number(summary.totals.totalCost, 'f', 2)),
            this);
        title->setFont(captionFont(this, true));
        layout->addWidget(title);
        layout->addSpacing(72);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        HighlightableRow::paintEvent(event);
        if (m_summary.daily.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect area(18, height() - 8 - 68, width() - 30, 64);
        double top = 0;
        for (const auto &day : m_summary.daily)
            top = std::max(top, day.totals.totalCost);
        const double step = double(area.width()) / m_summary.daily.size();
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        for (int i = 0; i < m_summary.daily.size(); ++i) {
            const double share = top > 0 ? m_summary.daily.at(i).totals.totalCost / top : 0;
            const double h = std::max(1.0, share * area.height());
            p.drawRoundedRect(QRectF(area.x() + i * step + 1, area.bottom() - h, std::max(1.0, step - 2), h), 1, 1);
        }
    }

private:
    GatewayCostUsageSummary m_summary;
};

class ContextCardView : public HighlightableRow
{
public:
    explicit ContextCardView(std::shared_ptr<ContextCardSlot> slot)
        : m_slot(std::move(slot))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
        connect(m_slot.get(), &ContextCardSlot::changed, this, [this] { rebuild(); });
    }

private:
    void rebuild()
    {
        while (auto *item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto &c = m_slot->content();
        QWidget *content = nullptr;
        if (!c.statusText) {
            content = new QWidget(this);
            auto *rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(12);
            auto addRow = [&](const QString &label, bool bold, const QString &tokens, qint64 used, qint64 ctx) {
                auto *box = new QVBoxLayout();
                box->setSpacing(5);
                box->addWidget(new ContextUsageBar(used, ctx, int(c.barHeight), content));
                auto *line = new QHBoxLayout();
                auto *name = new ElidedLabel(label, Qt::ElideMiddle, content);
                name->setFont(captionFont(this, bold));
                auto *count = plainLabel(tokens, content);
                count->setFont(captionFont(this));
                setColor(count, secondaryColor());
                line->addWidget(name, 1);
                line->addSpacing(8);
                line->addWidget(count);
                box->addLayout(line);
                rows->addLayout(box);
            };
            if (c.rows.isEmpty() && c.isLoading) {
                for (int i = 0; i < 2; ++i)
                    addRow(QStringLiteral("main"), true, QStringLiteral("000k/000k"), 0, 200000);
            } else if (c.rows.isEmpty()) {
                auto *none = plainLabel(QStringLiteral("No active sessions"), content);
                none->setFont(captionFont(this));
                setColor(none, secondaryColor());
                rows->addWidget(none);
            } else {
                for (const auto &row : c.rows) {
                    addRow(row.displayName.value_or(row.key),
                        VantrelRuntimeState::sessionKeysMatch(row.key, c.mainSessionKey),
                        SessionTokenStats::formatKTokens(row.tokens.total) + QLatin1Char('/')
                            + SessionTokenStats::formatKTokens(row.tokens.contextTokens),
                        row.tokens.total, row.tokens.contextTokens);
                }
            }
        }
        m_layout->addWidget(
            new MenuHeaderCard(QStringLiteral("Context"), m_slot->subtitle(), c.statusText, 8, content, this));
        adjustSize();
        if (auto *host = qobject_cast<HighlightedMenuItemHostView *>(parentWidget()))
            host->replaceRow(this, host->width());
    }

    std::shared_ptr<ContextCardSlot> m_slot;
    QVBoxLayout *m_layout;
};

class StatusHeaderView : public HighlightableRow
{
public:
    explicit StatusHeaderView(const MenuRow &row)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(2);
        auto *top = new QHBoxLayout();
        top->setSpacing(8);
        m_check = new QLabel(this);
        m_check->setTextFormat(Qt::PlainText);
        m_check->setText(row.checked.value_or(false) ? QStringLiteral("\u2713") : QString());
        m_check->setFixedWidth(12);
        auto *title = plainLabel(row.title, this);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        top->addWidget(m_check);
        top->addWidget(title, 1);
        layout->addLayout(top);
        for (const auto &line : row.statusLines) {
            auto *box = new QHBoxLayout();
            box->setContentsMargins(20, 2, 0, 0);
            box->setSpacing(6);
            auto *dot = new QLabel(this);
            QImage img(12, 12, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(MenuRowViews::statusColor(line.color, palette()));
                p.drawEllipse(QRectF(0, 0, 12, 12));
            }
            img.setDevicePixelRatio(2);
            dot->setPixmap(QPixmap::fromImage(img));
            dot->setFixedSize(6, 6);
            auto *text = plainLabel(line.text, this);
            text->setFont(captionFont(this));
            text->setWordWrap(true);
            setColor(text, secondaryColor());
            box->addWidget(dot, 0, Qt::AlignVCenter);
            box->addWidget(text, 1);
            layout->addLayout(box);
        }
        setEnabled(row.enabled);
    }

private:
    QLabel *m_check;
};
} // namespace

void HighlightableRow::setMenuItemHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    applyColors();
}

QColor HighlightableRow::primaryColor() const
{
    return m_highlighted ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
}

QColor HighlightableRow::secondaryColor() const
{
    QColor c = m_highlighted ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    c.setAlphaF(m_highlighted ? 0.85f : 0.6f);
    return c;
}

void HighlightableRow::applyColors()
{
    update();
}

MenuHeaderCard::MenuHeaderCard(const QString &title, const QString &subtitle, const std::optional<QString> &statusText,
    int paddingBottom, QWidget *content, QWidget *parent)
    : HighlightableRow(parent)
{
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 10, paddingBottom);
    layout->setSpacing(6);
    auto *line = new QHBoxLayout();
    auto *titleLabel = plainLabel(title, this);
    titleLabel->setFont(captionFont(this, true));
    setColor(titleLabel, secondaryColor());
    auto *subtitleLabel = new ElidedLabel(subtitle, Qt::ElideRight, this);
    subtitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subtitleLabel->setFont(captionFont(this));
    setColor(subtitleLabel, secondaryColor());
    line->addWidget(titleLabel);
    line->addSpacing(10);
    line->addWidget(subtitleLabel, 1);
    layout->addLayout(line);
    if (statusText && !statusText->isEmpty()) {
        auto *status = new ElidedLabel(*statusText, Qt::ElideRight, this);
        status->setFont(captionFont(this));
        status->setObjectName(QStringLiteral("statusText"));
        setColor(status, secondaryColor());
        layout->addWidget(status);
    }
    if (content) {
        content->setParent(this);
        layout->addWidget(content);
    }
}

HighlightedMenuItemHostView::HighlightedMenuItemHostView(HighlightableRow *row, double width, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_targetWidth(std::max(1, int(std::round(width))))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_row->setParent(this);
    m_row->setMenuItemHighlighted(false);
    resize(m_targetWidth, 1); // a widget not yet shown starts 640 wide
    resizeToRow();
}

void HighlightedMenuItemHostView::replaceRow(HighlightableRow *row, double width)
{
    m_targetWidth = std::max(1, int(std::round(width)));
    if (row != m_row) {
        delete m_row;
        m_row = row;
        m_row->setParent(this);
        m_row->show();
    }
    m_row->setMenuItemHighlighted(m_hovered);
    resizeToRow();
}

void HighlightedMenuItemHostView::resizeToRow()
{
    // The row takes at least its width; a menu that is wider (its widest item decides on
    // Linux) stretches it, so that highlight and separators line up.
    const int w = std::max(m_targetWidth, width());
    const int h = m_row->hasHeightForWidth() ? m_row->heightForWidth(w) : m_row->sizeHint().height();
    m_row->setGeometry(0, 0, w, h);
    setMinimumWidth(m_targetWidth);
    setFixedHeight(h);
    if (width() < m_targetWidth)
        resize(m_targetWidth, h);
    updateGeometry();
    update();
}

QSize HighlightedMenuItemHostView::sizeHint() const
{
    return QSize(m_targetWidth, height());
}

void HighlightedMenuItemHostView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = m_row->hasHeightForWidth() ? m_row->heightForWidth(width()) : m_row->sizeHint().height();
    m_row->setGeometry(0, 0, width(), h);
    if (h != height())
        setFixedHeight(h);
}

void HighlightedMenuItemHostView::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_row->setMenuItemHighlighted(hovered);
    resizeToRow(); // a row may grow when highlighted
}

void HighlightedMenuItemHostView::enterEvent(QEnterEvent *event)
{
    Q_EMIT hoverEntered();
    if (m_highlights && isEnabled())
        setHovered(true);
    QWidget::enterEvent(event);
}

void HighlightedMenuItemHostView::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HighlightedMenuItemHostView::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
}

void HighlightedMenuItemHostView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = rect().contains(event->position().toPoint());
    QWidget::mousePressEvent(event); // the menu tracks the press too
}

void HighlightedMenuItemHostView::mouseReleaseEvent(QMouseEvent *event)
{
    // The menu opens under the pointer, so the release of the click that opened it often
    // lands on a row; only a press on this row makes its release a click.
    const bool pressedHere = std::exchange(m_pressed, false);
    QWidget::mouseReleaseEvent(event);
    if (pressedHere && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void HighlightedMenuItemHostView::hideEvent(QHideEvent *event)
{
    m_pressed = false; // a press whose release went elsewhere does not outlive the menu
    QWidget::hideEvent(event);
}

ContextUsageBar::ContextUsageBar(qint64 usedTokens, qint64 contextTokens, int height, QWidget *parent)
    : QWidget(parent)
    , m_used(usedTokens)
    , m_context(contextTokens)
    , m_height(std::max(1, height))
{
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor ContextUsageBar::tint(qint64 used, qint64 context, const QPalette &palette)
{
    if (used <= 0 || context <= 0) {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(0.5f);
        return c;
    }
    const int percent = int(std::min<qint64>(100, used * 100 / context));
    if (percent >= 95)
        return QColor(255, 59, 48);
    if (percent >= 80)
        return QColor(255, 149, 0);
    if (percent >= 60)
        return QColor(255, 204, 0);
    return QColor(52, 199, 89);
}

QSize ContextUsageBar::sizeHint() const
{
    return QSize(100, m_height);
}

void ContextUsageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.12f);
    const double r = m_height / 2.0;
    p.setBrush(track);
    p.drawRoundedRect(rect(), r, r);
    const double share = m_context > 0 ? std::clamp(double(m_used) / double(m_context), 0.0, 1.0) : 0.0;
    p.setBrush(tint(m_used, m_context, palette()));
    p.drawRoundedRect(QRectF(0, 0, width() * share, height()), r, r);
}

QColor MenuRowViews::statusColor(MenuRow::StatusColor color, const QPalette &palette)
{
    switch (color) {
    case MenuRow::StatusColor::accent:
        return palette.color(QPalette::Highlight);
    case MenuRow::StatusColor::gray:
        return QColor(142, 142, 147);
    case MenuRow::StatusColor::secondary: {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(0.5f);
        return c;
    }
    case MenuRow::StatusColor::green:
        return QColor(52, 199, 89);
    case MenuRow::StatusColor::red:
        return QColor(255, 59, 48);
    case MenuRow::StatusColor::orange:
        return QColor(255, 149, 0);
    }
    return palette.color(QPalette::WindowText);
}

HighlightableRow *MenuRowViews::makeStatusHeader(const MenuRow &row)
{
    return new StatusHeaderView(row);
}

HighlightableRow *MenuRowViews::make(const MenuRow &row)
{
    using K = MenuRow::Kind;
    switch (row.kind) {
    case K::sessionsHeader:
        return new MenuHeaderCard(
            QStringLiteral("Context"),
            [&] {
                const int n = row.headerCount.value_or(0);
                return n == 1 ? QStringLiteral("1 session \u00b7 24h")
                              : QString::number(n) + QStringLiteral(" sessions \u00b7 24h");
            }(),
            row.statusText, 6);
    case K::usageHeader: {
        const int n = row.headerCount.value_or(0);
        return new MenuHeaderCard(QStringLiteral("Usage"),
            n == 1 ? QStringLiteral("1 provider") : QString::number(n) + QStringLiteral(" providers"), std::nullopt, 6);
    }
    case K::sessionRow:
        return new SessionRowView(*row.session, row.mainSessionKey, 6);
    case K::usageRow:
        return new UsageRowView(*row.usage, row.showsChevron, 6);
    case K::nodeRow:
        return new NodeRowView(*row.node);
    case K::multiline:
        return new MultilineView(row.label, row.value);
    case K::message:
        return new MessageRow(row.title, row.symbol);
    case K::preview:
        return new PreviewView(row.preview);
    case K::costChart:
        return new CostChartView(*row.cost);
    case K::contextCard:
        return new ContextCardView(row.contextCard);
    case K::statusHeader:
        return new StatusHeaderView(row);
    case K::separator:
    case K::action:
        break;
    }
    return nullptr;
}

} // namespace vantrel
