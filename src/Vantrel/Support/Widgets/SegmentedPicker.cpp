#include "Vantrel/Support/Widgets/SegmentedPicker.h"

#include "Vantrel/Support/Widgets/FlowLayout.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLayout>
#include <QToolButton>

#include <algorithm>

namespace vantrel {

namespace {

// A colour for a style sheet, with its alpha.
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

SegmentedPicker::SegmentedPicker(Colors colors, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    // The buttons side by side, continuing on the next row where the width runs out (when
    // wrapping); as a plain row, as wide as all of them.
    new FlowLayout(this);
    connect(m_group, &QButtonGroup::buttonClicked, this,
        [this](QAbstractButton *button) { Q_EMIT picked(button->property("optionId").toString()); });
}

void SegmentedPicker::setOptions(const QList<Option> &options)
{
    const QString previous = current();
    for (QToolButton *button : std::as_const(m_buttons)) {
        m_group->removeButton(button);
        delete button;
    }
    m_buttons.clear();
    QLayout *layout = this->layout();
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    for (qsizetype i = 0; i < options.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(options[i].text);
        button->setProperty("optionId", options[i].id);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::StrongFocus);
        const bool first = i == 0;
        const bool last = i == options.size() - 1;
        button->setStyleSheet(
            QStringLiteral("QToolButton { padding: 3px 12px; border: 1px solid %1; background: %2; color: %3;"
                           " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px; %6 }"
                           "QToolButton:checked { background: %7; color: %8; }"
                           "QToolButton:focus { border-color: %9; }")
                .arg(cssColor(m_colors.border), m_colors.background.name(), m_colors.text.name(),
                    QString::number(first ? 6 : 0), QString::number(last ? 6 : 0),
                    first ? QString() : QStringLiteral("border-left: none;"), m_colors.checkedBackground.name(),
                    m_colors.checkedText.name(), m_colors.focusBorder.name()));
        m_group->addButton(button);
        m_buttons.append(button);
        layout->addWidget(button);
    }
    setCurrent(previous);
}

void SegmentedPicker::setWraps(bool wraps)
{
    auto *flow = static_cast<FlowLayout *>(layout());
    if (flow->wraps() == wraps)
        return;
    flow->setWraps(wraps);
    // Its height follows its width when it wraps.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    flow->invalidate();
    updateGeometry();
}

QStringList SegmentedPicker::optionIds() const
{
    QStringList ids;
    for (QToolButton *button : m_buttons)
        ids.append(button->property("optionId").toString());
    return ids;
}

QStringList SegmentedPicker::optionTexts() const
{
    QStringList texts;
    for (QToolButton *button : m_buttons)
        texts.append(button->text());
    return texts;
}

void SegmentedPicker::setCurrent(const QString &id)
{
    for (QToolButton *button : std::as_const(m_buttons))
        if (button->property("optionId").toString() == id)
            button->setChecked(true);
}

QString SegmentedPicker::current() const
{
    if (QAbstractButton *checked = m_group->checkedButton())
        return checked->property("optionId").toString();
    return {};
}

QToolButton *SegmentedPicker::button(const QString &id) const
{
    for (QToolButton *b : m_buttons)
        if (b->property("optionId").toString() == id)
            return b;
    return nullptr;
}

} // namespace vantrel
