#pragma once
// A setting as a checkbox with its title and, below it, an optional explanation in a smaller,
// fainter font that wraps over as many lines as it needs. An empty explanation shows no line.
// Both texts are plain text.

#include <QWidget>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace vantrel {

class SettingsToggleRow : public QWidget
{
    Q_OBJECT
public:
    SettingsToggleRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_box; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    bool isChecked() const;
    // Shows the value without reporting it back through `toggled`.
    void setChecked(bool on);
    void setSubtitle(const QString &subtitle);

Q_SIGNALS:
    // A change by the user.
    void toggled(bool on);

private:
    QCheckBox *m_box;
    QLabel *m_subtitle;
};

// The plain group of a settings pane: the title small, semibold and secondary above the
// content, full width, with no frame or fill of its own.
class PlainSettingsGroupBox : public QWidget
{
    Q_OBJECT
public:
    explicit PlainSettingsGroupBox(const QString &title, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // Where the owner puts the content.
    QVBoxLayout *contentLayout() const { return m_content; }

    // The look of such a title, for groups that build their own layout.
    static void styleTitle(QLabel *label);

private:
    QLabel *m_title;
    QVBoxLayout *m_content;
};

} // namespace vantrel
