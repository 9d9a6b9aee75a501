#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"

#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/FadedText.h"
#include "Vantrel/Support/Widgets/FlowLayout.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace vantrel::DebugSettingsStyle {

using namespace Qt::StringLiterals;

QColor red(const QWidget *widget)
{
    // Read on the pane's cards as well as on its window.
    return ReadableColors::onPalette(
        ReadableColors::isDark(widget->palette()) ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28),
        widget->palette());
}

QFont scaled(QFont font, double factor, QFont::Weight weight)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QFont mono(const QWidget *widget, double factor)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(widget->font().pointSizeF() * factor);
    return font;
}

QLabel *label(const QString &text, QWidget *parent, double factor, bool secondary, bool wrap)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setFont(scaled(l->font(), factor));
    if (secondary)
        l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, parent, 0.88);
    l->setFont(scaled(parent->font(), 0.88, QFont::DemiBold));
    return l;
}

QLineEdit *valueField(QWidget *parent, double factor)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFont(mono(parent, factor));
    field->setAutoFillBackground(false);
    field->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // Secondary, in the palette of the window it ends up in (the main window's is dark).
    FadedText::apply(field, 0.65);
    return field;
}

void setValue(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setToolTip(text);
    field->setCursorPosition(0);
}

QPushButton *pushButton(const QString &text, QWidget *parent, bool prominent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    if (prominent) {
        QFont f = button->font();
        f.setWeight(QFont::DemiBold);
        button->setFont(f);
    }
    return button;
}

QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, bool stretch)
{
    auto *w = new QWidget(parent);
    if (!stretch) {
        auto *layout = new QHBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (QWidget *child : widgets) {
            child->setParent(w);
            layout->addWidget(child);
        }
        return w;
    }
    // Left-aligned, continuing on the next line where the pane is too narrow for all of them
    // (a larger font, a scaled desktop) rather than past its edge.
    auto *layout = new FlowLayout(w, 8);
    layout->setWraps(true);
    for (QWidget *child : widgets) {
        child->setParent(w);
        layout->addWidget(child);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    w->setSizePolicy(policy);
    return w;
}

QGridLayout *sectionGrid()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, labelColumnWidth);
    grid->setColumnStretch(1, 1);
    return grid;
}

QLabel *gridLabel(const QString &title, QWidget *parent)
{
    QLabel *l = label(title, parent, 1.0, true, false);
    l->setFixedWidth(labelColumnWidth);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QPixmap dot(const QColor &colour, qreal dpr)
{
    QPixmap pixmap(QSize(10, 10) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 10, 10));
    return pixmap;
}

void setErrorTone(QLabel *label, const QWidget *owner, bool error)
{
    if (error) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, red(owner));
        label->setPalette(p);
        label->setForegroundRole(QPalette::WindowText);
    } else {
        label->setPalette(owner->palette());
        label->setForegroundRole(QPalette::PlaceholderText);
    }
}

Card::Card(double opacity, int radius, QWidget *parent)
    : QFrame(parent)
    , m_opacity(opacity)
    , m_radius(radius)
{
}

void Card::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    QFrame::paintEvent(event);
}

} // namespace vantrel::DebugSettingsStyle
