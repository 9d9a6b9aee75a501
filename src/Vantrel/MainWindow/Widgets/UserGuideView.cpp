#include "Vantrel/MainWindow/Widgets/UserGuideView.h"

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/MainWindow/UserGuidePages.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/Platform/UserDefaults.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = ChatText::plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

class PageDots : public QWidget
{
public:
    PageDots(int count, QWidget *parent)
        : QWidget(parent)
        , m_count(count)
    {
        setFixedSize(count * 8 + (count - 1) * 8, 8);
    }
    void setCurrent(int current)
    {
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            const qreal size = i == m_current ? 8 : 6;
            const QPointF centre(4 + i * 16, 4);
            painter.setBrush(i == m_current ? palette().color(QPalette::Highlight) : QColor(255, 255, 255, 64));
            painter.drawEllipse(centre, size / 2, size / 2);
        }
    }

private:
    int m_count;
    int m_current = 0;
};

} // namespace

UserGuideView::UserGuideView(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("userGuide"));
    setWindowTitle(QStringLiteral("User Guide"));
    setModal(true);
    setPalette(VantrelTheme::palette());
    resize(560, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pageView = new QWidget(this);
    column->addWidget(m_pageView, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(24, 24, 24, 24);
    auto *dots = new PageDots(int(UserGuidePages::pages().size()), this);
    m_dots = dots;
    bar->addWidget(dots, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("guideNext"));
    m_next->setDefault(true);
    m_next->setCursor(Qt::PointingHandCursor);
    // A prominent button in the accent colour (its deeper shade, under white text).
    const QColor accent = VantrelTheme::accentFill();
    m_next->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 5px 14px; font-weight: 600; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(accent.name(), accent.lighter(112).name()));
    connect(m_next, &QPushButton::clicked, this, &UserGuideView::next);
    bar->addWidget(m_next);
    column->addLayout(bar);
    showPage(0);
}

QString UserGuideView::pageTitle() const
{
    return UserGuidePages::page(m_page).title;
}

QStringList UserGuideView::bulletTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_pageView->findChildren<QLabel *>(QStringLiteral("guideBullet")))
        texts << label->text();
    return texts;
}

int UserGuideView::dotCount() const
{
    return int(UserGuidePages::pages().size());
}

void UserGuideView::showPage(int index)
{
    m_page = index;
    delete m_pageView->layout();
    qDeleteAll(m_pageView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    const GuidePage &page = UserGuidePages::page(index);
    auto *column = new QVBoxLayout(m_pageView);
    column->setSpacing(16);
    column->addStretch(1);
    auto *icon = new QLabel(m_pageView);
    icon->setPixmap(MainWindowGlyphs::pixmap(page.icon, 48, page.iconColor, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *title = plainLabel(page.title, ChatText::pixelFont(24, QFont::Bold), Qt::white, m_pageView);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel *subtitle = plainLabel(page.subtitle, ChatText::pixelFont(14), QColor(255, 255, 255, 153), m_pageView);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    auto *bullets = new QVBoxLayout;
    bullets->setContentsMargins(40, 8, 40, 0);
    bullets->setSpacing(10);
    QColor markColor = page.iconColor;
    markColor.setAlphaF(0.8f);
    for (const QString &text : page.bullets) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *mark = new QLabel(m_pageView);
        mark->setPixmap(
            MainWindowGlyphs::pixmap(QStringLiteral("checkmark.circle.fill"), 14, markColor, devicePixelRatioF()));
        mark->setContentsMargins(0, 1, 0, 0);
        row->addWidget(mark, 0, Qt::AlignTop);
        QLabel *bullet = plainLabel(text, ChatText::pixelFont(13), QColor(255, 255, 255, 217), m_pageView);
        bullet->setObjectName(QStringLiteral("guideBullet"));
        bullet->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(bullet, 1);
        bullets->addLayout(row);
    }
    column->addLayout(bullets);
    column->addStretch(1);
    static_cast<PageDots *>(m_dots)->setCurrent(index);
    m_next->setText(UserGuidePages::buttonTitle(index));

    // The new page fades in.
    auto *effect = new QGraphicsOpacityEffect(m_pageView);
    m_pageView->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, m_pageView, [this] { m_pageView->setGraphicsEffect(nullptr); });
    fade->start();
}

void UserGuideView::next()
{
    if (m_page < UserGuidePages::pages().size() - 1) {
        showPage(m_page + 1);
        return;
    }
    UserDefaults::standard()->setBool(UserGuidePages::seenDefaultsKey, true);
    accept();
}

void UserGuideView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UserDefaults::standard()->setBool(UserGuidePages::seenDefaultsKey, true);
}

void UserGuideView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace vantrel
