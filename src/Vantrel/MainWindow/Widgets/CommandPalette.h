#pragma once
// The command palette: a small floating panel with a search field over the application's
// actions. Typing narrows the list and highlights its first row; the pointer highlights the row
// it enters; Return runs the highlighted row and a click runs the clicked one. The palette only
// chooses: it closes itself (`closeRequested`) and then reports the action (`actionChosen`);
// the "esc" badge and the Escape key close it without an action. The arrow keys do nothing here.

#include "Vantrel/MainWindow/PaletteAction.h"

#include <QFrame>
#include <QList>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class CommandRow;

class CommandPalette : public QFrame
{
    Q_OBJECT
public:
    static constexpr int paletteWidth = 420;
    static constexpr int maximumHeight = 340;

    explicit CommandPalette(QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *escBadge() const { return m_esc; }
    int selectedIndex() const { return m_selected; }
    QList<PaletteAction> listedActions() const { return m_listed; }
    // The row widget of a listed action (tests hover and click it).
    QWidget *row(PaletteAction action) const;
    void submit();

Q_SIGNALS:
    void closeRequested();
    void actionChosen(vantrel::PaletteAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refilter();
    void setSelected(int index);
    void choose(PaletteAction action);

    QLineEdit *m_search = nullptr;
    QToolButton *m_esc = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<CommandRow *> m_allRows;
    QList<PaletteAction> m_listed;
    int m_selected = 0;
};

} // namespace vantrel
