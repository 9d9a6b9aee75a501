#include "Vantrel/StatusItem/Widgets/MenuRowViews.h"

#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/StatusItem/MenuSessionsInjector.h"
#include "Vantrel/StatusItem/StatusGlyphs.h"
#include "Vantrel/StatusItem/Widgets/CostUsageHistoryMenuView.h"
#include "Vantrel/StatusItem/Widgets/HighlightedMenuItemHostView.h"
#include "Vantrel/StatusItem/Widgets/NodeMenuRowViews.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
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
    label->setPixmap(QPixmap::fromImage(StatusGlyphs::renderScaled(symbol, size, dpr, color)));
    label->setFixedSize(size, size);
    label->setProperty("glyph", symbol);
    return label;
}

// A label whose text is cut to the width the row gives it.
QLabel *elidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
{
    auto *label = new ElidedLabel(text, mode, parent);
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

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
    SessionRowView(const SessionRow &row, const QString &mainKey, double width, const QDateTime &now, int barHeight)
    {
        constexpr int leading = 22, trailing = 14;
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(leading, 10, trailing, 10);
        layout->setSpacing(8);
        // As wide as the row's content: the menu may stretch the row past `width` (on Linux
        // the widest item decides), and the bar then still ends where the figures do.
        Q_UNUSED(width);
        layout->addWidget(
            new ContextUsageBar(row.tokens.total, row.tokens.contextTokens, std::nullopt, barHeight, this));
        auto *line = new QHBoxLayout();
        line->setSpacing(2);
        m_name = elidedLabel(row.title(), Qt::ElideMiddle, this);
        m_name->setFont(captionFont(this, VantrelRuntimeState::sessionKeysMatch(row.key, mainKey)));
        m_figures = plainLabel(MenuSessionsInjector::sessionFiguresText(row, now), this);
        m_figures->setFont(captionFont(this));
        m_figures->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        line->addWidget(m_name, 1);
        line->addSpacing(4);
        line->addWidget(m_figures);
        line->addSpacing(2);
        m_chevronSlot = new QHBoxLayout();
        line->addLayout(m_chevronSlot);
        layout->addLayout(line);
        setMenuItemHighlighted(false);
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_name, primaryColor());
        setColor(m_figures, secondaryColor());
        delete m_chevron;
        m_chevron = glyphLabel(QStringLiteral("chevron.right"), 10, secondaryColor(), this);
        m_chevronSlot->addWidget(m_chevron);
    }

private:
    QLabel *m_name;
    QLabel *m_figures;
    QHBoxLayout *m_chevronSlot;
    QLabel *m_chevron = nullptr;
};

class UsageRowView : public HighlightableRow
{
public:
    UsageRowView(const UsageRow &row, bool chevron, double width, const QDateTime &now, int barHeight)
        : m_hasChevron(chevron)
    {
        Q_UNUSED(width);
        constexpr int leading = 22, trailing = 14;
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(leading, 10, trailing, 10);
        layout->setSpacing(8);
        // The bar only when there is a percentage to show, out of 100.
        if (const auto percent = row.barPercent()) {
            layout->addWidget(new ContextUsageBar(*percent, 100, std::nullopt, barHeight, this));
        }
        auto *line = new QHBoxLayout();
        line->setSpacing(6);
        m_title = elidedLabel(row.titleText(), Qt::ElideMiddle, this);
        m_title->setFont(captionFont(this, true));
        QString detail = row.detailText(now);
        // Many desktop fonts have no stopwatch sign; words read better than a missing glyph.
        if (!QFontMetrics(captionFont(this)).inFontUcs4(0x23F1))
            detail.replace(QChar(0x23F1), QStringLiteral("resets in "));
        m_detail = elidedLabel(detail, Qt::ElideRight, this);
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_detail->setFont(captionFont(this));
        // The detail keeps its text while the title can still give way.
        m_detail->setMinimumWidth(std::min(m_detail->fontMetrics().horizontalAdvance(detail) + 2, 150));
        line->addWidget(m_title, 1);
        line->addSpacing(4);
        line->addWidget(m_detail, 2);
        m_chevronSlot = new QHBoxLayout();
        m_chevronSlot->setContentsMargins(2, 0, 0, 0);
        line->addLayout(m_chevronSlot);
        layout->addLayout(line);
        setMenuItemHighlighted(false);
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_title, primaryColor());
        setColor(m_detail, secondaryColor());
        if (m_hasChevron) {
            delete m_chevron;
            m_chevron = glyphLabel(QStringLiteral("chevron.right"), 10, secondaryColor(), this);
            m_chevronSlot->addWidget(m_chevron);
        }
    }

private:
    bool m_hasChevron;
    QLabel *m_title;
    QLabel *m_detail;
    QHBoxLayout *m_chevronSlot;
    QLabel *m_chevron = nullptr;
};

// A message text cut to its first lines, wrapped to the width it is given.
class ClampedText : public QWidget
{
public:
    ClampedText(QString text, int maxLines, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_maxLines(maxLines)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(m_text);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const auto lines = MenuRowViews::clampedLines(m_text, font(), width, m_maxLines);
        return int(std::max<qsizetype>(1, lines.size())) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(20, fontMetrics().lineSpacing()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        const QFontMetrics fm = fontMetrics();
        int y = fm.ascent();
        for (const QString &line : MenuRowViews::clampedLines(m_text, font(), width(), m_maxLines)) {
            p.drawText(QPointF(0, y), line);
            y += fm.lineSpacing();
        }
    }

private:
    QString m_text;
    int m_maxLines;
    QColor m_color;
};

class PreviewView : public HighlightableRow
{
public:
    explicit PreviewView(std::shared_ptr<SessionPreviewSlot> slot)
        : m_slot(std::move(slot))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(16, 6, 11, 6);
        m_layout->setSpacing(8);
        rebuild();
        connect(m_slot.get(), &SessionPreviewSlot::changed, this, [this] { rebuild(); });
    }
    void setMenuItemHighlighted(bool highlighted) override
    {
        const bool changed = highlighted != menuItemHighlighted();
        HighlightableRow::setMenuItemHighlighted(highlighted);
        if (changed)
            rebuild();
    }

    // "User", "Agent", "Tool", "System", "Other".
    static QString roleLabel(const QString &role)
    {
        if (role == QLatin1String("user"))
            return QStringLiteral("User");
        if (role == QLatin1String("assistant"))
            return QStringLiteral("Agent");
        if (role == QLatin1String("tool"))
            return QStringLiteral("Tool");
        if (role == QLatin1String("system"))
            return QStringLiteral("System");
        return QStringLiteral("Other");
    }

private:
    QColor roleColor(const QString &role) const
    {
        if (menuItemHighlighted())
            return withAlphaScaled(palette().color(QPalette::HighlightedText), 0.9);
        if (role == QLatin1String("user"))
            return palette().color(QPalette::Highlight);
        if (role == QLatin1String("tool"))
            return SystemTints::color(SystemTints::Name::orange, palette());
        if (role == QLatin1String("system"))
            return SystemTints::color(SystemTints::Name::gray, palette());
        return SystemTints::secondary(palette());
    }

    void rebuild()
    {
        while (auto *item = m_layout->takeAt(0)) {
            if (QLayout *inner = item->layout()) {
                while (auto *child = inner->takeAt(0)) {
                    delete child->widget();
                    delete child;
                }
            }
            delete item->widget();
            delete item;
        }
        const bool lit = menuItemHighlighted();
        const QColor textColor
            = lit ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
        auto *title = plainLabel(m_slot->title(), this);
        title->setFont(captionFont(this, true));
        setColor(title, lit ? withAlphaScaled(textColor, 0.85) : SystemTints::secondary(palette()));
        m_layout->addWidget(title);
        const auto &snapshot = m_slot->snapshot();
        using S = SessionMenuPreviewSnapshot::Status;
        auto placeholder = [&](const QString &text) {
            auto *l = plainLabel(text, this);
            l->setFont(captionFont(this));
            l->setWordWrap(true);
            setColor(l, textColor);
            m_layout->addWidget(l);
        };
        if (snapshot.status == S::loading)
            placeholder(QStringLiteral("Loading preview\u2026"));
        else if (snapshot.status == S::empty || (snapshot.status == S::ready && snapshot.items.isEmpty()))
            placeholder(QStringLiteral("No recent messages"));
        else if (snapshot.status == S::error)
            placeholder(snapshot.errorText.isEmpty() ? QStringLiteral("Preview unavailable") : snapshot.errorText);
        else {
            auto *items = new QVBoxLayout();
            items->setSpacing(6);
            QFont roleFont = captionFont(this);
            roleFont.setPointSizeF(std::max(6.5, roleFont.pointSizeF() * 0.9));
            for (const auto &item : snapshot.items) {
                auto *row = new QHBoxLayout();
                row->setSpacing(4);
                auto *role = plainLabel(roleLabel(item.role), this);
                role->setFont(roleFont);
                role->setFixedWidth(50);
                role->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                setColor(role, roleColor(item.role));
                auto *text = new ClampedText(item.text, m_slot->maxLines(), this);
                text->setFont(captionFont(this));
                text->setColor(textColor);
                row->addWidget(role, 0, Qt::AlignTop);
                row->addWidget(text, 1, Qt::AlignTop);
                items->addLayout(row);
            }
            m_layout->addLayout(items);
        }
        adjustSize();
        if (auto *host = qobject_cast<HighlightedMenuItemHostView *>(parentWidget()))
            host->replaceRow(this, host->width());
    }

    std::shared_ptr<SessionPreviewSlot> m_slot;
    QVBoxLayout *m_layout;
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
                auto *name = elidedLabel(label, Qt::ElideMiddle, content);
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

// A status line that acts when clicked, in place of the row it sits in: it takes the press and
// the release, closes the menu as choosing an item does, then runs its action.
class ActingLine : public QLabel
{
public:
    ActingLine(const QString &text, std::function<void()> action, QWidget *parent)
        : QLabel(parent)
        , m_action(std::move(action))
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("actingStatusLine"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = rect().contains(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!std::exchange(m_pressed, false) || !rect().contains(event->position().toPoint()))
            return;
        QWidget *top = window();
        while (auto *parentMenu = qobject_cast<QMenu *>(top->parentWidget()))
            top = parentMenu;
        if (qobject_cast<QMenu *>(top))
            top->close();
        // After the menu is gone: the action may show a window of its own.
        QTimer::singleShot(0, QCoreApplication::instance(), [action = m_action] { action(); });
    }

private:
    std::function<void()> m_action;
    bool m_pressed = false;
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
        m_title = plainLabel(row.title, this);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        m_title->setFont(f);
        top->addWidget(m_check);
        top->addWidget(m_title, 1);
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
            QLabel *text = line.trigger ? new ActingLine(line.text, line.trigger, this) : plainLabel(line.text, this);
            text->setFont(captionFont(this));
            text->setWordWrap(true);
            m_lines.append(text);
            box->addWidget(dot, 0, Qt::AlignVCenter);
            box->addWidget(text, 1);
            layout->addLayout(box);
        }
        setEnabled(row.enabled);
        setMenuItemHighlighted(false);
    }
    // The menu opens under the pointer at the tray icon, this row highlighted: its texts take
    // the highlight's colours then (its lines stayed dark grey on the blue).
    void setMenuItemHighlighted(bool highlighted) override
    {
        HighlightableRow::setMenuItemHighlighted(highlighted);
        setColor(m_check, primaryColor());
        setColor(m_title, primaryColor());
        for (QLabel *line : std::as_const(m_lines))
            setColor(line, secondaryColor());
    }

private:
    QLabel *m_check;
    QLabel *m_title;
    QList<QLabel *> m_lines;
};
QDateTime rowNow(const MenuRow &row)
{
    return row.now.isValid() ? row.now : QDateTime::currentDateTimeUtc();
}
} // namespace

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
    auto *subtitleLabel = elidedLabel(subtitle, Qt::ElideRight, this);
    subtitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subtitleLabel->setFont(captionFont(this));
    setColor(subtitleLabel, secondaryColor());
    line->addWidget(titleLabel);
    line->addSpacing(10);
    line->addWidget(subtitleLabel, 1);
    layout->addLayout(line);
    if (statusText && !statusText->isEmpty()) {
        auto *status = elidedLabel(*statusText, Qt::ElideRight, this);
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

QStringList MenuRowViews::clampedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    maxLines = std::max(1, maxLines);
    width = std::max(1, width);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QPair<int, int>> spans;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({ line.textStart(), line.textLength() });
        if (spans.size() > maxLines)
            break; // enough to know the text is cut
    }
    layout.endLayout();
    auto lineText = [&](const QPair<int, int> &span) {
        QString part = flat.mid(span.first, span.second);
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        return part;
    };
    QStringList lines;
    for (int i = 0; i < spans.size() && i < maxLines; ++i)
        lines << lineText(spans[i]);
    if (spans.size() > maxLines) {
        const QFontMetrics fm(font);
        QString last = lines.back();
        const QString ellipsis = QStringLiteral("\u2026");
        while (!last.isEmpty() && fm.horizontalAdvance(last + ellipsis) > width)
            last.chop(1);
        lines.back() = last + ellipsis;
    }
    return lines;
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
        return new SessionRowView(*row.session, row.mainSessionKey, row.width, rowNow(row), 6);
    case K::usageRow:
        return new UsageRowView(*row.usage, row.showsChevron, row.width, rowNow(row), 6);
    case K::nodeRow:
        return new NodeMenuRowView(*row.node, row.width);
    case K::multiline:
        return new NodeMenuMultilineView(row.label, row.value, row.width);
    case K::message:
        return new MessageRow(row.title, row.symbol);
    case K::preview:
        return new PreviewView(row.preview);
    case K::costChart:
        return new CostUsageHistoryMenuView(*row.cost, row.width, rowNow(row));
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
