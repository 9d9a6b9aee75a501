#include "Vantrel/MainWindow/Widgets/VantrelMainView.h"

#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/CommandPalette.h"
#include "Vantrel/MainWindow/Widgets/MainWindowTabContent.h"
#include "Vantrel/MainWindow/Widgets/UserGuideView.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/MainWindow/Widgets/VantrelHomeView.h"
#include "Vantrel/MainWindow/Widgets/VantrelSidebar.h"
#include "Vantrel/Support/SettingsTabRouter.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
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
    connect(m_sidebar, &VantrelSidebar::helpClicked, this, &VantrelMainView::showUserGuide);
    connect(&model, &VantrelMainViewModel::selectedTabChanged, this, &VantrelMainView::showSelectedTab);
    connect(&model, &VantrelMainViewModel::showingHomeChanged, this, &VantrelMainView::showSelectedTab);
    chat::VantrelChatViewModel *chatModel = &model.chatViewModel();
    connect(chatModel, &chat::VantrelChatViewModel::healthOKChanged, m_sidebar,
        [this, chatModel] { m_sidebar->setConnected(chatModel->healthOK()); });
    m_sidebar->setConnected(chatModel->healthOK());
    connect(&model, &VantrelMainViewModel::gatewayConfiguredChanged, this, [this] {
        m_sidebar->setGatewayConfigured(m_model.gatewayConfigured());
        if (m_home)
            m_home->setGatewayConfigured(m_model.gatewayConfigured());
    });
    m_sidebar->setGatewayConfigured(model.gatewayConfigured());

    // A message that arrives while the home view shows (an injected one) leaves home.
    connect(chatModel, &chat::VantrelChatViewModel::messagesChanged, this, [this, chatModel] {
        if (!chatModel->messages().isEmpty())
            m_model.setShowingHome(false);
    });

    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { m_model.newChat(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { Q_EMIT hideRequested(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { m_model.setSelectedTab(VantrelTab::settings); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { toggleCommandPalette(); });
    // Text fields claim Ctrl+K for themselves (delete to the end of the line); in this window
    // the palette has it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now))
            now->installEventFilter(this);
        // The open palette keeps the keyboard: a field that asks for it late (the conversation's
        // composer takes it a moment after it shows) would leave Escape and typing to the field
        // behind the palette.
        if (m_palette && now && isAncestorOf(now) && now != m_palette && !m_palette->isAncestorOf(now))
            m_palette->searchField()->setFocus(Qt::OtherFocusReason);
    });

    m_dimmer = new QWidget(this);
    m_dimmer->setObjectName(QStringLiteral("paletteDimmer"));
    m_dimmer->setAttribute(Qt::WA_StyledBackground);
    m_dimmer->setStyleSheet(QStringLiteral("#paletteDimmer { background: rgba(0, 0, 0, 77); }"));
    m_dimmer->installEventFilter(this);
    m_dimmer->hide();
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
    const bool wantsHome = tab == VantrelTab::chat && m_model.showingHome();
    if (m_home && (!wantsHome || m_stack->currentWidget() != m_home)) {
        // The home view is made afresh each time it is shown.
        m_stack->removeWidget(m_home);
        m_home->deleteLater();
        m_home = nullptr;
    }
    if (wantsHome) {
        if (!m_home) {
            m_home = new VantrelHomeView(
                m_model.chatViewModel(), [this](const QString &text) { m_model.handleQuickAction(text); }, m_stack);
            m_home->setGatewayConfigured(m_model.gatewayConfigured());
            connect(m_home, &VantrelHomeView::configureGatewayRequested, this, [this] {
                SettingsTabRouter::shared().request(
                    SettingsTab::general, [this] { m_model.setSelectedTab(VantrelTab::settings); });
            });
            m_stack->addWidget(m_home);
        }
        m_stack->setCurrentWidget(m_home);
        return;
    }
    QWidget *page = m_pages.value(tab);
    if (!page) {
        page = MainWindowTabContent::make(tab, m_stack);
        m_stack->addWidget(page);
        m_pages.insert(tab, page);
    }
    m_stack->setCurrentWidget(page);
}

VantrelHomeView *VantrelMainView::homeView() const
{
    return m_home;
}

CommandPalette *VantrelMainView::commandPalette() const
{
    return m_palette;
}

UserGuideView *VantrelMainView::userGuide() const
{
    return m_guide;
}

void VantrelMainView::toggleCommandPalette()
{
    setCommandPaletteShown(!m_palette);
}

void VantrelMainView::setCommandPaletteShown(bool shown)
{
    if (shown == bool(m_palette))
        return;
    if (!shown) {
        m_palette->deleteLater();
        m_palette = nullptr;
        m_dimmer->hide();
        return;
    }
    // Made afresh each time: an empty query and the first row highlighted.
    m_palette = new CommandPalette(this);
    auto *shadow = new QGraphicsDropShadowEffect(m_palette);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    m_palette->setGraphicsEffect(shadow);
    connect(m_palette, &CommandPalette::closeRequested, this, [this] { setCommandPaletteShown(false); });
    connect(m_palette, &CommandPalette::actionChosen, this, &VantrelMainView::runPaletteAction);
    m_dimmer->show();
    m_dimmer->raise();
    m_palette->show();
    m_palette->raise();
    layoutPalette();
    m_palette->searchField()->setFocus();
}

void VantrelMainView::layoutPalette()
{
    m_dimmer->setGeometry(rect());
    if (m_palette)
        m_palette->move((width() - m_palette->width()) / 2, 80);
}

void VantrelMainView::runPaletteAction(PaletteAction action)
{
    switch (action) {
    case PaletteAction::newChat:
        m_model.newChat();
        break;
    case PaletteAction::settings:
        m_model.setSelectedTab(VantrelTab::settings);
        break;
    case PaletteAction::help:
        showUserGuide();
        break;
    case PaletteAction::exportChat:
        m_conversation->exportChatAsText();
        break;
    }
}

void VantrelMainView::showUserGuide()
{
    if (m_guide) {
        m_guide->raise();
        return;
    }
    m_guide = new UserGuideView(this);
    m_guide->setAttribute(Qt::WA_DeleteOnClose);
    m_guide->open();
}

bool VantrelMainView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dimmer && event->type() == QEvent::MouseButtonPress) {
        setCommandPaletteShown(false);
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_K && key->modifiers() == Qt::ControlModifier && widget && isAncestorOf(widget)) {
            // Left unaccepted, so the window's shortcut runs instead of the field's own binding.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VantrelMainView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPalette();
}

void VantrelMainView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

} // namespace vantrel
