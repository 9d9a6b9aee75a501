#include "Vantrel/Onboarding/Widgets/OnboardingChatPage.h"

#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel {

OnboardingGlassCard::OnboardingGlassCard(int spacing, int padding, QWidget *parent)
    : QFrame(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setSpacing(spacing);
    m_column->setContentsMargins(padding, padding, padding, padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void OnboardingGlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = VantrelTheme::bgCard();
    fill.setAlphaF(fill.alphaF() * 0.6f);
    painter.setPen(QPen(VantrelTheme::borderPrimary(), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 12, 12);
}

OnboardingChatPage::OnboardingChatPage(chat::VantrelChatViewModel &model, bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_card(new OnboardingGlassCard(12, 8))
{
    setObjectName(QStringLiteral("onboardingChatPage"));
    setFixedSize(OnboardingChrome::pageWidth, OnboardingChrome::contentHeight);
    // Where the window leaves the page its height only the chat scrolls; on a shorter screen the
    // page scrolls as a whole, so that the chat keeps a few lines and its composer whole.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 16, 28, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Meet your agent")));
    column->addWidget(OnboardingChrome::pageSubtitle(QStringLiteral(
                          "This is a dedicated onboarding chat. Your agent will introduce itself, learn who you are, "
                          "and help you connect Telegram if you want.")),
        0, Qt::AlignHCenter);
    VantrelChatViewOptions options;
    options.showsSessionSwitcher = false;
    options.style = ChatViewStyle::onboarding;
    options.markdownVariant = chat::ChatMarkdownVariant::standard;
    options.showsAssistantTrace = false;
    options.isMicRecording = false;
    options.reduceMotion = reduceMotion;
    m_chat = new VantrelChatView(model, options);
    m_chat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_card->column()->addWidget(m_chat, 1);
    column->addWidget(m_card, 1);
    m_chat->setMinimumHeight(m_chat->composer()->sizeHint().height() + 4 * m_chat->fontMetrics().lineSpacing());
    outer->addWidget(OnboardingChrome::pageScrollArea(content));
}

} // namespace vantrel
