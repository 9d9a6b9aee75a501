#include "Vantrel/MainWindow/Widgets/CommandPalette.h"

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

// One action of the palette: symbol, title and (for some) a shortcut badge. A button, so that a
// screen reader can run it as a click does; the keyboard stays in the search field.
class CommandRow : public QAbstractButton
{
public:
    CommandRow(PaletteAction action, std::function<void()> entered, std::function<void()> clicked, QWidget *parent)
        : QAbstractButton(parent)
        , m_action(action)
        , m_entered(std::move(entered))
    {
        setObjectName(PaletteActions::rawValue(action));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(QFontMetrics(ChatText::pixelFont(13)).height() + 14);
        setText(PaletteActions::title(action));
        // The shortcut the badge shows.
        setAccessibleDescription(PaletteActions::shortcutHint(action));
        connect(this, &QAbstractButton::clicked, this, std::move(clicked));
    }
    PaletteAction action() const { return m_action; }
    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        update();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        m_entered();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(VantrelTheme::accentFill());
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const qreal mid = height() / 2.0;
        const QColor iconColor = m_selected ? QColor(Qt::white) : VantrelTheme::textSecondary();
        painter.drawPixmap(QPointF(10 + 3, mid - 7),
            MainWindowGlyphs::pixmap(PaletteActions::icon(m_action), 14, iconColor, devicePixelRatioF()));
        const QFont titleFont = ChatText::pixelFont(13, QFont::Medium);
        painter.setFont(titleFont);
        painter.setPen(m_selected ? QColor(Qt::white) : VantrelTheme::textPrimary());
        painter.drawText(QRectF(10 + 20 + 10, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
            PaletteActions::title(m_action));
        const QString hint = PaletteActions::shortcutHint(m_action);
        if (!hint.isEmpty()) {
            QFont mono = ChatText::pixelFont(10, QFont::Medium);
            mono.setStyleHint(QFont::Monospace);
            mono.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
            const QFontMetrics metrics(mono);
            const QRectF badge(width() - 10 - metrics.horizontalAdvance(hint) - 10, mid - metrics.height() / 2.0 - 2,
                metrics.horizontalAdvance(hint) + 10, metrics.height() + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(VantrelTheme::bgTertiary());
            painter.drawRoundedRect(badge, 4, 4);
            painter.setFont(mono);
            painter.setPen(VantrelTheme::textMuted());
            painter.drawText(badge, Qt::AlignCenter, hint);
        }
    }

private:
    PaletteAction m_action;
    std::function<void()> m_entered;
    bool m_selected = false;
};

CommandPalette::CommandPalette(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("commandPalette"));
    setFixedWidth(paletteWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 12);
    searchRow->setSpacing(8);
    auto *glass = new QLabel(this);
    glass->setPixmap(MainWindowGlyphs::pixmap(QStringLiteral("magnifyingglass"), 14, VantrelTheme::textMuted(), 2.0));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("paletteSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Type a command\u2026"));
    m_search->setFont(ChatText::pixelFont(14));
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, VantrelTheme::textPrimary());
    searchPalette.setColor(QPalette::PlaceholderText, VantrelTheme::textMuted());
    m_search->setPalette(searchPalette);
    searchRow->addWidget(m_search, 1);
    m_esc = new QToolButton(this);
    m_esc->setObjectName(QStringLiteral("paletteEsc"));
    m_esc->setText(QStringLiteral("esc"));
    m_esc->setCursor(Qt::PointingHandCursor);
    m_esc->setFont(ChatText::pixelFont(10, QFont::Medium));
    m_esc->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; padding: 2px 5px; color: %1; "
                                        "background: %2; }")
                             .arg(VantrelTheme::textSecondary().name(), VantrelTheme::bgTertiary().name()));
    connect(m_esc, &QToolButton::clicked, this, &CommandPalette::closeRequested);
    searchRow->addWidget(m_esc);
    column->addLayout(searchRow);

    auto *separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, VantrelTheme::borderPrimary());
    separator->setPalette(separatorPalette);
    column->addWidget(separator);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    ChatPaint::clearBackground(scroll, m_list);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(6, 6, 6, 6);
    m_rows->setSpacing(2);
    for (PaletteAction action : PaletteActions::allCases()) {
        auto *row = new CommandRow(
            action, [this, action] { setSelected(int(m_listed.indexOf(action))); }, [this, action] { choose(action); },
            m_list);
        m_rows->addWidget(row);
        m_allRows.append(row);
    }
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CommandPalette::refilter);
    connect(m_search, &QLineEdit::returnPressed, this, &CommandPalette::submit);
    // The search field has the focus; its Escape closes the palette as the badge says.
    m_search->installEventFilter(this);
    refilter();
    const int listHeight = m_list->sizeHint().height();
    setFixedHeight(std::min(maximumHeight, 12 + m_search->sizeHint().height() + 12 + 1 + listHeight));
}

QWidget *CommandPalette::row(PaletteAction action) const
{
    for (CommandRow *row : m_allRows) {
        if (row->action() == action && m_listed.contains(action))
            return row;
    }
    return nullptr;
}

void CommandPalette::refilter()
{
    m_listed = PaletteActions::filtered(m_search->text());
    for (CommandRow *row : std::as_const(m_allRows))
        row->setVisible(m_listed.contains(row->action()));
    setSelected(0);
}

void CommandPalette::setSelected(int index)
{
    if (index < 0)
        return;
    m_selected = index;
    for (CommandRow *row : std::as_const(m_allRows))
        row->setSelected(m_listed.indexOf(row->action()) == m_selected);
}

void CommandPalette::submit()
{
    if (const auto action = PaletteActions::submitted(m_search->text(), m_selected))
        choose(*action);
}

void CommandPalette::choose(PaletteAction action)
{
    Q_EMIT closeRequested();
    Q_EMIT actionChosen(action);
}

void CommandPalette::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Q_EMIT closeRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool CommandPalette::eventFilter(QObject *watched, QEvent *event)
{
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched == m_search && key) {
        auto *press = static_cast<QKeyEvent *>(event);
        if (press->key() == Qt::Key_Escape && press->modifiers() == Qt::NoModifier) {
            // A window shortcut on Escape must not take the key from the open palette.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            Q_EMIT closeRequested();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CommandPalette::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = VantrelTheme::bgSecondary();
    fill.setAlphaF(0.97f);
    painter.setPen(QPen(VantrelTheme::borderPrimary(), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 12, 12);
}

} // namespace vantrel
