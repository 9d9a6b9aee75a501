// The wheel over a drop-down, spin box or slider in a scrolling pane scrolls the pane and leaves
// the control's value (and the keyboard) alone, unless the user gave the control the keyboard:
// then the wheel changes its value as usual. Offscreen, with the app's style installed.
#include "Vantrel/Support/Widgets/AppControlsStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel;

namespace WheelOverControlsTests {

// One notch of the wheel, down, at the middle of the widget.
void turnWheel(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(
        at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

struct Control
{
    const char *what;
    std::function<QWidget *()> make;
    std::function<int(QWidget *)> value;
};

} // namespace WheelOverControlsTests

TEST(WheelOverControls, ThePaneScrollsUnlessTheControlHasTheKeyboard)
{
    using namespace WheelOverControlsTests;
    AppControlsStyle::install();
    const Control controls[] = {
        { "a drop-down",
            [] {
                auto *combo = new QComboBox;
                combo->addItems({ QStringLiteral("Built-in microphone"), QStringLiteral("Headset"),
                    QStringLiteral("USB microphone") });
                return combo;
            },
            [](QWidget *w) { return static_cast<QComboBox *>(w)->currentIndex(); } },
        { "a spin box",
            [] {
                auto *spin = new QSpinBox;
                spin->setRange(0, 10);
                spin->setValue(5);
                return spin;
            },
            [](QWidget *w) { return static_cast<QSpinBox *>(w)->value(); } },
        { "a slider",
            [] {
                auto *slider = new QSlider(Qt::Horizontal);
                slider->setRange(0, 10);
                slider->setValue(5);
                return slider;
            },
            [](QWidget *w) { return static_cast<QSlider *>(w)->value(); } },
    };
    for (const Control &entry : controls) {
        SCOPED_TRACE(entry.what);
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // The pane's first field has the keyboard, as when a pane opens.
        auto *field = new QLineEdit;
        column->addWidget(field);
        column->addSpacing(300);
        QWidget *control = entry.make();
        column->addWidget(control);
        column->addSpacing(900);
        area.setWidget(content);
        area.resize(400, 400);
        area.show();
        area.verticalScrollBar()->setValue(100);
        field->setFocus();
        QCoreApplication::processEvents();
        const int before = entry.value(control);

        turnWheel(control);
        EXPECT_EQ(entry.value(control), before) << "the value changed under the wheel";
        EXPECT_GT(area.verticalScrollBar()->value(), 100) << "the pane did not scroll";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the keyboard";

        // Clicked or tabbed into, the control takes the wheel.
        control->setFocus();
        const int scrolled = area.verticalScrollBar()->value();
        turnWheel(control);
        EXPECT_NE(entry.value(control), before);
        EXPECT_EQ(area.verticalScrollBar()->value(), scrolled);
    }
}
