#include "Vantrel/Sessions/Widgets/SessionsSettings.h"

#include "Vantrel/Sessions/SessionsSettingsRow.h"
#include "Vantrel/Sessions/Widgets/ContextUsageBar.h"
#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

constexpr int rowRole = Qt::UserRole + 1;

QFont sessionsFont(const QFont &base, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPointSizeF(std::max(6.5, base.pointSizeF() * factor));
    f.setWeight(weight);
    return f;
}

struct RowFonts
{
    explicit RowFonts(const QFont &base)
        : title(sessionsFont(base, 1.0, QFont::Bold))
        , caption(sessionsFont(base, 0.85))
        , captionSemibold(sessionsFont(base, 0.85, QFont::DemiBold))
        , caption2Bold(sessionsFont(base, 0.78, QFont::Bold))
        , caption2Semibold(sessionsFont(base, 0.78, QFont::DemiBold))
        , footnote(sessionsFont(base, 0.9))
        , mono(sessionsFont(base, 0.9))
    {
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
    }
    QFont title, caption, captionSemibold, caption2Bold, caption2Semibold, footnote, mono;
};

constexpr int inset = 12; // the list's rows start where the pane's header text does
constexpr int padding = 6;
constexpr int lineGap = 6;
constexpr int barHeight = 6;

int badgeHeight(const RowFonts &fonts)
{
    return QFontMetrics(fonts.caption2Bold).height() + 8;
}

int rowHeight(const SessionsSettingsRow &row, const RowFonts &fonts)
{
    int h = padding * 2;
    h += QFontMetrics(fonts.title).height();
    if (row.kindBadge || !row.flags.isEmpty())
        h += lineGap + badgeHeight(fonts);
    h += lineGap + QFontMetrics(fonts.captionSemibold).height() + lineGap + barHeight;
    h += lineGap + QFontMetrics(fonts.footnote).height();
    return h;
}

enum class Icon { cpu, arrowDownLeft, arrowUpRight, number };

void drawIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPen pen(color, std::max(1.0, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case Icon::cpu: {
        const QRectF chip = r.adjusted(s * 0.22, s * 0.22, -s * 0.22, -s * 0.22);
        p.drawRoundedRect(chip, s * 0.08, s * 0.08);
        p.drawRect(chip.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15));
        for (int i = 0; i < 3; ++i) {
            const double t = chip.left() + chip.width() * (0.2 + 0.3 * i);
            const double u = chip.top() + chip.height() * (0.2 + 0.3 * i);
            p.drawLine(QPointF(t, r.top() + s * 0.06), QPointF(t, chip.top()));
            p.drawLine(QPointF(t, chip.bottom()), QPointF(t, r.bottom() - s * 0.06));
            p.drawLine(QPointF(r.left() + s * 0.06, u), QPointF(chip.left(), u));
            p.drawLine(QPointF(chip.right(), u), QPointF(r.right() - s * 0.06, u));
        }
        break;
    }
    case Icon::arrowDownLeft:
    case Icon::arrowUpRight: {
        const QRectF a = r.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18);
        const bool down = icon == Icon::arrowDownLeft;
        const QPointF tip = down ? a.bottomLeft() : a.topRight();
        const QPointF tail = down ? a.topRight() : a.bottomLeft();
        p.drawLine(tail, tip);
        const double k = a.width() * 0.6;
        if (down) {
            p.drawLine(tip, tip + QPointF(k, 0));
            p.drawLine(tip, tip - QPointF(0, k));
        } else {
            p.drawLine(tip, tip - QPointF(k, 0));
            p.drawLine(tip, tip + QPointF(0, k));
        }
        break;
    }
    case Icon::number: {
        const QRectF a = r.adjusted(s * 0.2, s * 0.15, -s * 0.2, -s * 0.15);
        p.drawLine(QPointF(a.left() + a.width() * 0.35, a.top()), QPointF(a.left() + a.width() * 0.2, a.bottom()));
        p.drawLine(QPointF(a.left() + a.width() * 0.8, a.top()), QPointF(a.left() + a.width() * 0.65, a.bottom()));
        p.drawLine(QPointF(a.left(), a.top() + a.height() * 0.33), QPointF(a.right(), a.top() + a.height() * 0.33));
        p.drawLine(QPointF(a.left(), a.top() + a.height() * 0.67), QPointF(a.right(), a.top() + a.height() * 0.67));
        break;
    }
    }
    p.restore();
}

// A capsule with its text on the row's `surface`; returns its width. The text keeps the tint as
// far as reading at 4.5:1 on the tinted capsule allows.
double drawCapsule(QPainter &p, const QPointF &at, const QString &text, const QFont &font, const QColor &tint,
    double backgroundAlpha, int padX, int padY, const QColor &surface)
{
    const QFontMetricsF fm(font);
    const QRectF box(at, QSizeF(fm.horizontalAdvance(text) + padX * 2, fm.height() + padY * 2));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor fill = withAlphaScaled(tint, backgroundAlpha);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(ReadableColors::onBackground(tint, ReadableColors::over(fill, surface)));
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
    return box.width();
}

QColor kindTint(SessionKind kind, const QPalette &palette)
{
    switch (kind) {
    case SessionKind::group:
        return SystemTints::color(SystemTints::Name::orange, palette);
    case SessionKind::global:
        return SystemTints::color(SystemTints::Name::purple, palette);
    default:
        return SystemTints::color(SystemTints::Name::gray, palette);
    }
}

} // namespace

class SessionsListModel : public QAbstractListModel
{
public:
    SessionsListModel(SessionsSettings::Clock now, QObject *parent)
        : QAbstractListModel(parent)
        , m_now(std::move(now))
    {
    }

    void setRows(QList<SessionRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_presented.clear();
        const QDateTime now = m_now();
        m_presented.reserve(m_rows.size());
        for (const auto &row : std::as_const(m_rows))
            m_presented.append(SessionsSettingsRow::from(row, now));
        endResetModel();
    }
    const QList<SessionRow> &rows() const { return m_rows; }
    const SessionsSettingsRow &presented(int i) const { return m_presented.at(i); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_presented.at(index.row()).accessibleText();
        if (role == rowRole)
            return index.row();
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    SessionsSettings::Clock m_now;
    QList<SessionRow> m_rows;
    QList<SessionsSettingsRow> m_presented;
};

namespace {

class SessionRowDelegate : public QStyledItemDelegate
{
public:
    SessionRowDelegate(SessionsListModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(option.rect.width(), rowHeight(m_model->presented(index.row()), RowFonts(option.font)));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SessionsSettingsRow &row = m_model->presented(index.row());
        const SessionRow &source = m_model->rows().at(index.row());
        const RowFonts fonts(option.font);
        const QPalette &pal = option.palette;
        const QColor primary = pal.color(QPalette::Text);
        // The muted text at 60 %, deepened where that falls under 4.5:1 on the row.
        QColor surface = pal.color(QPalette::Base);
        if (option.state & QStyle::State_Selected)
            surface = ReadableColors::over(withAlphaScaled(pal.color(QPalette::Highlight), 0.18), surface);
        const QColor secondary = ReadableColors::onBackground(withAlphaScaled(primary, 0.6), surface);
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, withAlphaScaled(pal.color(QPalette::Highlight), 0.18));
        // A hairline between rows.
        if (index.row() + 1 < m_model->rowCount())
            p->fillRect(QRect(option.rect.left() + inset, option.rect.bottom(), option.rect.width() - inset * 2, 1),
                withAlphaScaled(primary, 0.1));
        const QRect area = option.rect.adjusted(inset, padding, -inset, -padding);
        int y = area.top();

        // Title and age.
        const QFontMetrics titleFm(fonts.title), captionFm(fonts.caption);
        const int ageWidth = captionFm.horizontalAdvance(row.age);
        p->setFont(fonts.caption);
        p->setPen(secondary);
        p->drawText(
            QRect(area.right() - ageWidth, y, ageWidth, titleFm.height()), Qt::AlignRight | Qt::AlignVCenter, row.age);
        p->setFont(fonts.title);
        p->setPen(primary);
        p->drawText(QRect(area.left(), y, area.width() - ageWidth - 8, titleFm.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            titleFm.elidedText(row.title, Qt::ElideMiddle, std::max(0, area.width() - ageWidth - 8)));
        y += titleFm.height();

        // Kind and flag badges.
        if (row.kindBadge || !row.flags.isEmpty()) {
            y += lineGap;
            double x = area.left();
            if (row.kindBadge)
                x += drawCapsule(*p, QPointF(x, y), *row.kindBadge, fonts.caption2Bold, kindTint(source.kind, pal),
                         0.15, 7, 4, surface)
                    + 6;
            const int flagPadY = (badgeHeight(fonts) - QFontMetrics(fonts.caption2Semibold).height()) / 2;
            for (const QString &flag : row.flags) {
                if (x >= area.right())
                    break;
                x += drawCapsule(*p, QPointF(x, y), flag, fonts.caption2Semibold, secondary, 0.2, 6, flagPadY, surface)
                    + 6;
            }
            y += badgeHeight(fonts);
        }

        // Context.
        y += lineGap;
        const QFontMetrics ctxFm(fonts.captionSemibold);
        p->setFont(fonts.captionSemibold);
        p->setPen(secondary);
        p->drawText(QRect(area.left(), y, area.width(), ctxFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Context"));
        p->setFont(fonts.caption);
        p->drawText(
            QRect(area.left(), y, area.width(), ctxFm.height()), Qt::AlignRight | Qt::AlignVCenter, row.contextFigures);
        y += ctxFm.height() + lineGap;
        ContextUsageBar::paint(*p, QRectF(area.left(), y, area.width(), barHeight), source.tokens.total,
            source.tokens.contextTokens, pal, surface);
        y += barHeight + lineGap;

        // Model, tokens in and out, session id.
        const QFontMetrics footFm(fonts.footnote);
        const int iconSize = QFontMetrics(fonts.caption).ascent();
        const QRect line(area.left(), y, area.width(), footFm.height());
        int x = line.left();
        auto label = [&](Icon icon, const QString &text) {
            drawIcon(*p, icon, QRectF(x, line.top(), iconSize, line.height()), secondary);
            x += iconSize + 4;
            p->setFont(fonts.footnote);
            p->setPen(secondary);
            const int w = footFm.horizontalAdvance(text);
            p->drawText(QRect(x, line.top(), w + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += w + 10;
        };
        if (row.model)
            label(Icon::cpu, *row.model);
        label(Icon::arrowDownLeft, row.inputText);
        label(Icon::arrowUpRight, row.outputText);
        if (row.sessionId && x + iconSize + 4 < line.right()) {
            drawIcon(*p, Icon::number, QRectF(x, line.top(), iconSize, line.height()), secondary);
            x += iconSize + 4;
            p->setFont(fonts.mono);
            const QFontMetrics monoFm(fonts.mono);
            p->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                monoFm.elidedText(*row.sessionId, Qt::ElideMiddle, line.right() - x));
        }
        p->restore();
    }

    // The session id's chip shows the whole id as its tooltip; the rest of the row shows none.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override
    {
        if (!event || event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const SessionsSettingsRow &row = m_model->presented(index.row());
        const RowFonts fonts(option.font);
        const int detailTop = option.rect.bottom() - padding - QFontMetrics(fonts.footnote).height();
        if (row.sessionId && event->pos().y() >= detailTop && event->pos().x() >= chipLeft(row, option)) {
            // Escaped: the id comes from the gateway.
            QToolTip::showText(event->globalPos(),
                QStringLiteral("<p style='white-space:pre'>") + row.sessionId->toHtmlEscaped() + QStringLiteral("</p>"),
                view);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }

    static int chipLeft(const SessionsSettingsRow &row, const QStyleOptionViewItem &option)
    {
        const RowFonts fonts(option.font);
        const QFontMetrics footFm(fonts.footnote);
        const int iconSize = QFontMetrics(fonts.caption).ascent();
        int x = option.rect.left() + inset;
        auto advance = [&](const QString &text) { x += iconSize + 4 + footFm.horizontalAdvance(text) + 10; };
        if (row.model)
            advance(*row.model);
        advance(row.inputText);
        advance(row.outputText);
        return x;
    }

private:
    SessionsListModel *m_model;
};

} // namespace

SessionsSettings::SessionsSettings(SessionListLoading *loader, Clock now, bool isPreview, QWidget *parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_isPreview(isPreview)
{
    setAccessibleName(QStringLiteral("Sessions"));
    auto *layout = new QVBoxLayout(this);
    // The list runs to the pane's edges; header and empty text keep twelve points of side padding.
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(12, 0, 12, 0);
    header->setSpacing(12);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Sessions"), this);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(font().pointSizeF() * 1.1);
    title->setFont(headline);
    auto *explanation = new QLabel(
        QStringLiteral("Peek at the stored conversation buckets the CLI reuses for context and rate limits."), this);
    explanation->setWordWrap(true);
    explanation->setFont(sessionsFont(font(), 0.9));
    explanation->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(title);
    texts->addWidget(explanation);
    header->addLayout(texts, 1);
    m_refresh = new SettingsRefreshButton(this);
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_empty = new QLabel(emptyText(), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setFont(sessionsFont(font(), 0.9));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setContentsMargins(12, 6, 12, 0);
    layout->addWidget(m_empty);

    m_model = new SessionsListModel(m_now, this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SessionRowDelegate(m_model, m_list));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(false);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setAccessibleName(QStringLiteral("Sessions"));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list, 1);
    layout->addStretch(0);

    // The failure text lies over the list's top-leading corner (the list is empty then).
    m_error = new QLabel(this);
    m_error->setForegroundRole(QPalette::WindowText);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(sessionsFont(font(), 0.9));
    m_error->hide();

    connect(m_refresh, &SettingsRefreshButton::triggered, this,
        [this] { runDetached(refresh(), QStringLiteral("Sessions: refresh")); });
    applyState();
}

SessionsSettings::~SessionsSettings()
{
    m_token.cancel();
}

QString SessionsSettings::emptyText()
{
    return QStringLiteral("No sessions yet. They appear after the first inbound message or heartbeat.");
}

const QList<SessionRow> &SessionsSettings::rows() const
{
    return m_model->rows();
}

bool SessionsSettings::showsEmptyState() const
{
    return m_model->rows().isEmpty() && !m_errorMessage;
}

void SessionsSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_hasLoaded || m_isPreview)
        return;
    m_hasLoaded = true;
    runDetached(refresh(), QStringLiteral("Sessions: load"));
}

void SessionsSettings::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // After the layout has placed the list.
    QTimer::singleShot(0, this, [this] { placeError(); });
}

void SessionsSettings::placeError()
{
    if (!m_errorMessage)
        return;
    const QRect list = m_list->geometry();
    const int width = std::max(40, list.width() - 8);
    m_error->setGeometry(list.left() + 4, list.top() + 4, width, m_error->heightForWidth(width));
    m_error->raise();
}

void SessionsSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyState();
}

QCoro::Task<void> SessionsSettings::refresh()
{
    if (m_loading || m_isPreview || !m_loader)
        co_return;
    setLoading(true);
    m_errorMessage.reset();
    applyState();
    QPointer<SessionsSettings> self(this);
    SessionListLoading *loader = m_loader;
    const CancellationToken token = m_token;
    std::optional<SessionStoreSnapshot> snapshot;
    QString failure;
    try {
        snapshot = co_await loader->loadSnapshot(std::nullopt, std::nullopt, true, true, token);
    } catch (const SessionLoadError &error) {
        failure = error.message();
    } catch (const CancelledError &) {
        co_return; // the pane went away
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    if (snapshot) {
        m_model->setRows(std::move(snapshot->rows));
    } else {
        m_model->setRows({});
        m_errorMessage = failure;
    }
    setLoading(false);
    applyState();
    Q_EMIT loadFinished();
}

void SessionsSettings::showRows(const QList<SessionRow> &rows, const std::optional<QString> &errorMessage)
{
    m_model->setRows(rows);
    m_errorMessage = errorMessage;
    applyState();
}

void SessionsSettings::setLoading(bool loading)
{
    m_loading = loading;
    m_refresh->setLoading(loading);
}

void SessionsSettings::applyState()
{
    const bool empty = showsEmptyState();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    QPalette errorPalette = m_error->palette();
    const QColor red = SystemTints::text(SystemTints::Name::red, palette());
    errorPalette.setColor(QPalette::WindowText, red);
    errorPalette.setColor(QPalette::Text, red);
    m_error->setPalette(errorPalette);
    m_error->setText(m_errorMessage.value_or(QString()));
    m_error->setVisible(m_errorMessage.has_value());
    placeError();
}

} // namespace vantrel
