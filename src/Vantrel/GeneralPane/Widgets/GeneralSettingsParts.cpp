#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel::GeneralSettingsParts {

QColor accent()
{
    return QColor::fromRgbF(0.2314f, 0.5098f, 0.9647f);
}

QLabel *label(const QString &text, TextStyle style, QWidget *parent, bool secondary)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = style == TextStyle::mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : l->font();
    const qreal base = l->font().pointSizeF() > 0 ? l->font().pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::body:
        break;
    case TextStyle::callout:
        f.setPointSizeF(base * 0.95);
        break;
    case TextStyle::calloutBold:
        f.setPointSizeF(base * 0.95);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::caption:
        f.setPointSizeF(base * 0.85);
        break;
    case TextStyle::captionBold:
        f.setPointSizeF(base * 0.85);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::footnote:
        f.setPointSizeF(base * 0.9);
        break;
    case TextStyle::title3:
        f.setPointSizeF(base * 1.25);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::mono:
        f.setPointSizeF(base * 0.85);
        break;
    }
    l->setFont(f);
    if (secondary)
        setSecondary(l);
    return l;
}

void setSecondary(QLabel *label)
{
    label->setForegroundRole(QPalette::PlaceholderText);
}

void setTint(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    // As far from the tint as the pane's surfaces need for 4.5:1 (the plain green, orange and
    // red are 2:1 to 3:1 on a light window).
    p.setColor(QPalette::WindowText, ReadableColors::onPalette(color, p));
    label->setPalette(p);
    label->setForegroundRole(QPalette::WindowText);
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    QLabel *title = label(text, TextStyle::title3, parent);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return title;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

Card::Card(Fill fill, int padding, int spacing, QWidget *parent)
    : QFrame(parent)
    , m_fill(fill)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    m_body = layout;
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (m_fill == Fill::accent) {
        QColor fill = accent();
        fill.setAlphaF(0.06f);
        QColor border = accent();
        border.setAlphaF(0.12f);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    } else {
        QColor fill(128, 128, 128);
        fill.setAlphaF(0.08f);
        painter.fillPath(shape, fill);
    }
}

void makeProminent(QPushButton *button)
{
    const QColor a = VantrelTheme::accentFill();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                                         " border-radius: 6px; padding: 4px 12px; font-weight: 600; }"
                                         "QPushButton:hover { background: %2; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: rgba(128,128,128,0.25);"
                                         " border-color: rgba(128,128,128,0.3); color: rgba(128,128,128,0.9); }")
                              .arg(a.name(), a.lighter(112).name(), a.darker(115).name()));
}

void makeDestructive(QPushButton *button, const QPalette &shownOn)
{
    const bool dark = ReadableColors::isDark(shownOn);
    QPalette red;
    // On the button's face, which the desktop's style draws from its button colour.
    red.setColor(QPalette::ButtonText,
        ReadableColors::onBackgrounds(dark ? QColor(255, 138, 128) : QColor(215, 0, 21),
            { shownOn.color(QPalette::Button), shownOn.color(QPalette::Button).lighter(135),
                shownOn.color(QPalette::Window) }));
    button->setPalette(red);
}

QWidget *glyphCaption(const QString &glyph, QLabel **text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *icon = new QLabel(box);
    icon->setPixmap(SettingsGlyphs::pixmap(
        glyph, 12, parent->palette().color(QPalette::PlaceholderText), parent->devicePixelRatioF()));
    row->addWidget(icon);
    *text = label(QString(), TextStyle::caption, box, true);
    row->addWidget(*text);
    return box;
}

QWidget *segmented(const QStringList &titles, QButtonGroup *group, int maxWidth, QWidget *parent)
{
    auto *box = new QWidget(parent);
    const QColor a = VantrelTheme::accentFill();
    box->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgba(128,128,128,0.45); padding: 3px 10px;"
                                      " background: rgba(128,128,128,0.10); }"
                                      "QPushButton:hover { background: rgba(128,128,128,0.20); }"
                                      "QPushButton:checked { background: %1; color: white; border-color: %1; }"
                                      "QPushButton[segment=\"first\"] { border-top-left-radius: 6px;"
                                      " border-bottom-left-radius: 6px; }"
                                      "QPushButton[segment=\"last\"] { border-top-right-radius: 6px;"
                                      " border-bottom-right-radius: 6px; }")
                           .arg(a.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles[i], box);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty("segment",
            i == 0                       ? QStringLiteral("first")
                : i == titles.size() - 1 ? QStringLiteral("last")
                                         : QStringLiteral("mid"));
        group->addButton(button, i);
        row->addWidget(button);
    }
    box->setMaximumWidth(maxWidth);
    return box;
}

QWidget *hrow(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    *layout = h;
    return box;
}

QWidget *vbox(QWidget *parent, int spacing, QVBoxLayout **layout)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    *layout = v;
    return box;
}

} // namespace vantrel::GeneralSettingsParts
