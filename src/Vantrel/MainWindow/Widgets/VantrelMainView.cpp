#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"

#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelSidebar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>

namespace vantrel {

VantrelMainView::VantrelMainView(VantrelMainViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sidebar = new VantrelSidebar(this);
    layout->addWidget(m_sidebar);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    m_conversation = new VantrelConversationView(model, m_stack);
    m_stack->addWidget(m_conversation);
    m_pages.insert(VantrelTab::chat, m_conversation);

    connect(m_sidebar, &VantrelSidebar::tabClicked, this, [this](VantrelTab tab) { m_model.setSelectedTab(tab); });
    connect(m_sidebar, &VantrelSidebar::newChatClicked, this, [this] { m_model.newChat(); });
    connect(m_sidebar, &VantrelSidebar::helpClicked, this, &VantrelMainView::userGuideRequested);
    connect(&model, &VantrelMainViewModel::selectedTabChanged, this, &VantrelMainView::showSelectedTab);
    chat::VantrelChatViewModel *chatModel = &model.chatViewModel();
    connect(chatModel, &chat::VantrelChatViewModel::healthOKChanged, m_sidebar,
        [this, chatModel] { m_sidebar->setConnected(chatModel->healthOK()); });
    m_sidebar->setConnected(chatModel->healthOK());

    // Until the home view exists, sending from the conversation's composer leaves home.
    connect(chatModel, &chat::VantrelChatViewModel::messagesChanged, this, [this, chatModel] {
        if (!chatModel->messages().isEmpty())
            m_model.setShowingHome(false);
    });

    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { m_model.newChat(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { Q_EMIT hideRequested(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { m_model.setSelectedTab(VantrelTab::settings); });
    showSelectedTab();
}

VantrelMainView::~VantrelMainView() = default;

void VantrelMainView::addShortcut(const QKeySequence &keys, std::function<void()> action)
{
    auto *shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    m_shortcuts.append(shortcut);
}

QShortcut *VantrelMainView::shortcut(const QString &keys) const
{
    const QKeySequence wanted(keys, QKeySequence::PortableText);
    for (QShortcut *shortcut : m_shortcuts) {
        if (shortcut->key() == wanted)
            return shortcut;
    }
    return nullptr;
}

QWidget *VantrelMainView::currentContent() const
{
    return m_stack->currentWidget();
}

QString VantrelMainView::contentID() const
{
    if (m_model.selectedTab() == VantrelTab::chat)
        return m_model.showingHome() ? QStringLiteral("chat-home") : QStringLiteral("chat-active");
    return vantrelTabRawValue(m_model.selectedTab());
}

void VantrelMainView::showSelectedTab()
{
    const VantrelTab tab = m_model.selectedTab();
    m_sidebar->setSelectedTab(tab);
    QWidget *page = m_pages.value(tab);
    if (!page) {
        page = MainWindowTabContent::make(tab, m_stack);
        m_stack->addWidget(page);
        m_pages.insert(tab, page);
    }
    m_stack->setCurrentWidget(page);
}

void VantrelMainView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

} // namespace vantrel
