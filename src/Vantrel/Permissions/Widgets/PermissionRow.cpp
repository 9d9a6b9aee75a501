#include "PermissionRow.h"

#include "PermissionPalette.h"

#include "Vantrel/Permissions/PermissionPresentation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A filled circle with the permission's icon, tinted green when granted.
class PermissionIcon final : public QWidget
{
public:
    PermissionIcon(QString iconName, QChar fallback, int diameter, QWidget *parent)
        : QWidget(parent)
        , m_iconName(std::move(iconName))
        , m_fallback(fallback)
    {
        setFixedSize(diameter, diameter);
    }
    void setGranted(bool granted)
    {
        m_granted = granted;
        QWidget::update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = m_granted ? PermissionPalette::green(palette()) : PermissionPalette::secondary(palette());
        QColor fill = m_granted ? PermissionPalette::green(palette()) : PermissionPalette::grey(palette());
        fill.setAlphaF(m_granted ? 0.2 : 0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());

        const int side = width() / 2 + 2;
        const QRect glyph((width() - side) / 2, (height() - side) / 2, side, side);
        const QIcon icon = QIcon::fromTheme(m_iconName);
        if (!icon.isNull()) {
            // Symbolic icons are drawn in one colour: recolour them to the tint.
            const qreal dpr = devicePixelRatioF();
            QPixmap pixmap = icon.pixmap(glyph.size(), dpr);
            QPainter recolor(&pixmap);
            recolor.setCompositionMode(QPainter::CompositionMode_SourceIn);
            recolor.fillRect(pixmap.rect(), tint);
            recolor.end();
            painter.drawPixmap(glyph, pixmap);
        } else {
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(side * 3 / 4);
            painter.setFont(font);
            painter.setPen(tint);
            painter.drawText(rect(), Qt::AlignCenter, QString(m_fallback));
        }
    }

private:
    QString m_iconName;
    QChar m_fallback;
    bool m_granted = false;
};

// The green check of a granted permission.
class GrantedCheck final : public QWidget
{
public:
    GrantedCheck(const QString &caption, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
        setToolTip(caption);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PermissionPalette::green(palette()));
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawEllipse(r);
        QPainterPath check;
        check.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
        check.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
        check.lineTo(r.left() + r.width() * 0.73, r.top() + r.height() * 0.34);
        painter.setPen(QPen(Qt::white, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
};

QWidget *trailing(QWidget *child, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(child);
    return box;
}

} // namespace

PermissionRow::PermissionRow(Capability capability, bool status, bool isPending, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_capability(capability)
    , m_status(status)
    , m_pending(isPending)
    , m_compact(compact)
{
    const PermissionPresentation presentation = PermissionPresentation::of(capability);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(compact ? 10 : 12);
    row->setContentsMargins(0, compact ? 4 : 6, 0, compact ? 4 : 6);

    auto *icon = new PermissionIcon(presentation.iconName, presentation.title.at(0), compact ? 28 : 32, this);
    m_icon = icon;
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(presentation.title, this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_explanation = new QLabel(presentation.explanation, this);
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setWordWrap(true);
    PermissionPalette::makeCaption(m_explanation);
    texts->addWidget(title);
    texts->addWidget(m_explanation);
    row->addLayout(texts, 1);

    auto *state = new QWidget(this);
    state->setMinimumWidth(compact ? 86 : 104);
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_control = new QStackedWidget(state);
    m_grantedCaption = presentation.grantedCaption;
    m_control->addWidget(trailing(new GrantedCheck(m_grantedCaption, state), state));
    auto *busy = new QProgressBar(state);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(78);
    busy->setMaximumHeight(compact ? 8 : 10);
    m_control->addWidget(trailing(busy, state));
    m_grant = new QPushButton(QStringLiteral("Grant"), state);
    m_grant->setMinimumWidth(compact ? 68 : 78);
    m_grant->setAccessibleDescription(presentation.title);
    connect(m_grant, &QPushButton::clicked, this, &PermissionRow::action);
    m_control->addWidget(trailing(m_grant, state));
    m_caption = new QLabel(state);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_control);
    column->addWidget(m_caption);
    row->addWidget(state, 0, Qt::AlignVCenter);

    update();
}

PermissionRow::State PermissionRow::state() const
{
    if (m_status)
        return State::granted;
    return m_pending ? State::pending : State::grantable;
}

void PermissionRow::setStatus(bool granted)
{
    if (m_status == granted)
        return;
    m_status = granted;
    update();
}

void PermissionRow::setPending(bool pending)
{
    if (m_pending == pending)
        return;
    m_pending = pending;
    update();
}

void PermissionRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void PermissionRow::update()
{
    static_cast<PermissionIcon *>(m_icon)->setGranted(m_status);
    PermissionPalette::makeCaption(m_explanation);
    QFont captionFont = PermissionPalette::captionFont(font());
    switch (state()) {
    case State::granted:
        m_control->setCurrentIndex(0);
        m_caption->setText(m_grantedCaption);
        captionFont.setWeight(QFont::Medium);
        m_caption->setFont(captionFont);
        PermissionPalette::setForeground(m_caption, PermissionPalette::green(palette()));
        break;
    case State::pending:
        m_control->setCurrentIndex(1);
        m_caption->setText(QStringLiteral("Checking…"));
        m_caption->setFont(captionFont);
        PermissionPalette::setForeground(m_caption, PermissionPalette::secondary(palette()));
        break;
    case State::grantable:
        m_control->setCurrentIndex(2);
        m_caption->setText(QStringLiteral("Request access"));
        m_caption->setFont(captionFont);
        PermissionPalette::setForeground(m_caption, PermissionPalette::secondary(palette()));
        break;
    }
    // Keyboard focus never rests on a hidden button.
    m_grant->setEnabled(state() == State::grantable);
}

} // namespace vantrel
