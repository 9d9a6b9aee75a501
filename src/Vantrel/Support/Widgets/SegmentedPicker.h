#pragma once
// A row of checkable buttons of which one is chosen, drawn as one segmented control. Its
// colours come from the window that holds it (this folder knows no theme). A picker over a list
// that grows with the user's setup (channels) may wrap its buttons onto further rows where its
// row is too narrow for them, rather than widen the window past the screen.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace vantrel {

class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    struct Option
    {
        QString id;
        QString text;
    };
    struct Colors
    {
        QColor border;
        QColor background;
        QColor text;
        QColor checkedBackground;
        QColor checkedText;
        QColor focusBorder;
    };

    explicit SegmentedPicker(Colors colors, QWidget *parent = nullptr);
    void setOptions(const QList<Option> &options);
    QStringList optionIds() const;
    QStringList optionTexts() const;
    void setCurrent(const QString &id);
    QString current() const;
    QToolButton *button(const QString &id) const;
    // Whether the buttons continue on another row where the picker is too narrow for them.
    void setWraps(bool wraps);

Q_SIGNALS:
    // Only the user's choices.
    void picked(const QString &id);

private:
    Colors m_colors;
    QButtonGroup *m_group;
    QList<QToolButton *> m_buttons;
};

} // namespace vantrel
