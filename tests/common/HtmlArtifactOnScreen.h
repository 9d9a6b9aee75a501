#pragma once
// Whether the chat's HTML artifact card shows its page on the screen of a real X server: drawn by
// the web engine under software GL, as on a desktop without a GPU, on a background of the app's
// appearance where the page sets none. In a chat built before its window is first shown, and in
// one already on screen (which drew only with the raster engine until then) when a reply brings
// the card. (Its page was once transparent, which software rendering left blank.)
// For the suites that make HTML previews: they link the chat's views.

#include "TestSupport.h"

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Chat/Widgets/HTMLArtifactCard.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vantrel::test {

inline bool nearColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

// What the X server shows of a widget.
inline QImage onScreen(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height()).toImage();
}

inline double shareOf(const QImage &image, QColor color)
{
    if (image.isNull())
        return 0;
    qsizetype matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            matching += nearColour(image.pixelColor(x, y), color) ? 1 : 0;
    }
    return double(matching) / double(image.width() * image.height());
}

inline void expectArtifactCardShowsThePage(const ChatViewEnvironment::HtmlPreviewFactory &previews)
{
    ChatViewEnvironment environment;
    environment.makeHtmlPreview = previews;
    const QColor block(208, 32, 64);
    const QString html = QStringLiteral("<!doctype html><html><body><h1>Trail</h1>"
                                        "<div style='background:#d02040;height:80px'>14 km</div></body></html>");

    const struct
    {
        bool dark;
        bool arrivesWhenShown;
    } cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            std::string(c.dark ? "dark" : "light") + (c.arrivesWhenShown ? ", card after show" : ", card before show"));
        QWidget window;
        window.setPalette(AppearanceMode::palette(c.dark));
        window.resize(640, 600);
        auto *layout = new QVBoxLayout(&window);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        auto *messages = new QWidget;
        auto *column = new QVBoxLayout(messages);
        scroll->setWidget(messages);
        const auto addCard = [&] {
            column->addWidget(new HTMLArtifactCard(QStringLiteral("Trail"), html, &environment, messages));
            column->addStretch();
        };
        if (!c.arrivesWhenShown)
            addCard();
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000));
        if (c.arrivesWhenShown)
            addCard();
        QWidget *preview = nullptr;
        for (QWidget *child : messages->findChildren<QWidget *>()) {
            if (child->inherits("QWebEngineView"))
                preview = child;
        }
        ASSERT_TRUE(preview) << "the card shows the source instead of the page";

        const QColor background = QColor::fromRgb(c.dark ? qRgb(28, 28, 28) : qRgb(255, 255, 255));
        QImage shown;
        const bool drawn = waitUntil(
            [&] {
                shown = onScreen(preview);
                return shareOf(shown, block) > 0.1 && shareOf(shown, background) > 0.3;
            },
            30000);
        EXPECT_TRUE(drawn) << "the page's block covers " << shareOf(shown, block) << " of the preview, its background "
                           << shareOf(shown, background);
        EXPECT_TRUE(window.windowHandle()->isExposed());
    }
}

} // namespace vantrel::test
