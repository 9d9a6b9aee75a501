#include "Vantrel/Support/Widgets/PaletteStyleSheet.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace vantrel::PaletteStyleSheet {

namespace {

// Owned by the widget: makes its sheet again as the palette around it changes.
class Maker : public QObject
{
public:
    Maker(QWidget *widget, std::function<QString(const QPalette &)> sheet)
        : QObject(widget)
        , m_widget(widget)
        , m_sheet(std::move(sheet))
    {
        widget->installEventFilter(this);
    }

    void apply()
    {
        // The parent's palette: the widget's own may hold what an earlier sheet set.
        const QPalette around
            = m_widget->parentWidget() ? m_widget->parentWidget()->palette() : QApplication::palette(m_widget);
        const QString sheet = m_sheet(around);
        // Unchanged, it is not set again: setting a sheet polishes the widget, which may change
        // its palette and come back here.
        if (sheet != m_widget->styleSheet())
            m_widget->setStyleSheet(sheet);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    QWidget *m_widget;
    std::function<QString(const QPalette &)> m_sheet;
};

} // namespace

void set(QWidget *widget, std::function<QString(const QPalette &around)> sheet)
{
    // One maker per widget: a new sheet replaces the last one.
    constexpr const char *makerProperty = "vantrelPaletteStyleSheet";
    delete widget->property(makerProperty).value<QObject *>();
    auto *maker = new Maker(widget, std::move(sheet));
    widget->setProperty(makerProperty, QVariant::fromValue<QObject *>(maker));
    maker->apply();
}

} // namespace vantrel::PaletteStyleSheet
