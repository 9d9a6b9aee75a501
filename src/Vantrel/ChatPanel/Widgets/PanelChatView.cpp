#include "Vantrel/ChatPanel/Widgets/PanelChatView.h"

#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/ChatPanel/Widgets/PanelGlyphs.h"
#include "Vantrel/Shell/SoundEffectPlayer.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Async/Detached.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

using chat::VantrelChatMessage;
using chat::VantrelChatViewModel;

PanelChatEnvironment PanelChatEnvironment::standard()
{
    PanelChatEnvironment environment;
    environment.openUrl = [opener = ChatHtmlArtifact::desktopOpener()](const QUrl &url) { opener(url); };
    environment.chooseFiles = [](QWidget *parent) -> QCoro::Task<QList<QUrl>> {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Select files to attach"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        const auto answer = AsyncPromise<QList<QUrl>>::create();
        QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) {
            answer->resolve(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
        });
        dialog->open();
        const QList<QUrl> urls = co_await answer->wait();
        co_return urls;
    };
    environment.playSendSound = [] {
        if (auto sound = SoundEffectPlayer::sound(QStringLiteral("Tink")))
            SoundEffectPlayer::play(std::move(sound));
    };
    return environment;
}

PanelChatView::PanelChatView(
    VantrelChatViewModel &model, PanelChatEnvironment environment, std::function<void()> onMicTap, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_env(std::move(environment))
    , m_onMicTap(std::move(onMicTap))
    , m_shownLimit(std::max(1, m_env.rowBatch))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_stack = new QStackedWidget(this);
    m_empty = buildEmptyState();
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel draws its own background.
    ChatPaint::clearBackground(m_scroll);
    m_listContent = new QWidget();
    m_listContent->setAutoFillBackground(false);
    m_list = new QVBoxLayout(m_listContent);
    m_list->setContentsMargins(16, 12, 16, 32);
    m_list->setSpacing(4);
    m_typing = new PanelTypingIndicator(m_listContent, m_env.typingStepMs);
    m_typing->hide();
    m_list->addWidget(m_typing, 0, Qt::AlignLeft);
    m_list->addStretch(1);
    m_scroll->setWidget(m_listContent);
    m_stack->addWidget(m_scroll);
    layout->addWidget(m_stack, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == m_scroll->verticalScrollBar()->minimum() && m_firstShown > 0 && isVisible())
            QTimer::singleShot(0, this, &PanelChatView::loadEarlierRows);
    });
    // A new row reaches its height only after the layout ran (wrapped text, pictures): while
    // the end is wanted, every growth of the list moves the target along.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (!m_followsEnd)
            return;
        if (m_scrollAnimation && m_scrollAnimation->state() == QAbstractAnimation::Running)
            m_scrollAnimation->setEndValue(maximum);
        else
            m_scroll->verticalScrollBar()->setValue(maximum);
    });
    // The user scrolling (wheel, keys, the bar) takes over until the next trigger.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) {
        m_followsEnd = false;
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
    });

    ChatComposerPanelLook look;
    look.textFont = PanelStyle::font(14);
    look.modelFont = PanelStyle::font(12, QFont::Medium);
    look.countFont = PanelStyle::monospaceFont(10, QFont::Medium);
    look.tileNameFont = PanelStyle::font(9);
    look.primaryText = PanelStyle::primaryText();
    look.secondaryText = PanelStyle::secondaryText();
    look.tertiaryText = PanelStyle::tertiaryText();
    look.accent = PanelStyle::accent();
    look.separator = PanelStyle::white(0.06);
    look.tileFill = PanelStyle::white(0.08);
    look.icon
        = [](const QString &symbol, int size, const QColor &color) { return PanelGlyphs::icon(symbol, size, color); };
    look.pixmap
        = [](const QString &symbol, int size, const QColor &color) { return PanelGlyphs::pixmap(symbol, size, color); };
    look.send = [this] { sendWithSound(); };
    look.attach = [this] { runDetached(openFilePicker(), QStringLiteral("panel file picker")); };
    m_composer = new VantrelChatComposer(m_model, std::move(look), m_onMicTap, this);
    layout->addWidget(m_composer);

    connect(&m_model, &VantrelChatViewModel::messagesChanged, this, [this] {
        m_rowsDirty = true;
        syncRows();
    });
    connect(&m_model, &VantrelChatViewModel::streamingAssistantTextChanged, this, [this] {
        m_rowsDirty = true;
        syncRows();
    });
    connect(&m_model, &VantrelChatViewModel::isSendingChanged, this, [this] {
        syncTyping();
        if (m_model.isSending())
            scrollToEnd();
    });
    connect(&m_model, &VantrelChatViewModel::pendingRunCountChanged, this, &PanelChatView::syncTyping);

    syncRows();
}

PanelChatView::~PanelChatView() = default;

QWidget *PanelChatView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *layout = new QVBoxLayout(empty);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto *bolt = new QLabel(empty);
    bolt->setPixmap(PanelGlyphs::pixmap(QStringLiteral("bolt.fill"), 32, PanelStyle::accent()));
    bolt->setAlignment(Qt::AlignCenter);
    layout->addWidget(bolt);
    auto *title = new QLabel(QStringLiteral("What can I help with?"), empty);
    title->setFont(PanelStyle::font(18, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, PanelStyle::primaryText());
    title->setPalette(p);
    layout->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Ask Vantrel anything — or upload a file to get started."), empty);
    subtitle->setFont(PanelStyle::font(13));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(32, 0, 32, 0);
    p.setColor(QPalette::WindowText, PanelStyle::secondaryText());
    subtitle->setPalette(p);
    layout->addWidget(subtitle);
    layout->addStretch(1);
    return empty;
}

void PanelChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.load();
}

// ---- rows ----

PanelMessageBubble *PanelChatView::makeBubble(const VantrelChatMessage &message)
{
    const QUuid id = message.id;
    const bool user = PanelChatLogic::isUserMessage(message);
    PanelMessageBubble::Actions actions;
    actions.openUrl = m_env.openUrl;
    actions.speech = m_env.speech;
    // Retry on a reply row does what regenerate does; on a user row it resends that text.
    actions.onRetry = [this, id, user] {
        if (user)
            retry(id);
        else
            regenerate(id);
    };
    actions.onCancelEdit = [this] { cancelEdit(); };
    if (user) {
        actions.onStartEdit = [this, id] { startEdit(id); };
        actions.onSaveEdit = [this] { saveEdit(); };
        actions.onEditTextChanged = [this](const QString &text) { m_editText = text; };
    } else {
        actions.onRegenerate = [this, id] { regenerate(id); };
    }
    auto *bubble = new PanelMessageBubble(message, std::move(actions), m_listContent);
    connect(bubble, &PanelMessageBubble::hoverChanged, this,
        [this, id](bool hovered) { setHoveredMessage(hovered ? std::optional<QUuid>(id) : std::nullopt); });
    return bubble;
}

void PanelChatView::syncNow()
{
    m_rowsDirty = true;
    syncRows();
    m_listContent->adjustSize();
}

void PanelChatView::syncRows()
{
    if (!m_rowsDirty)
        return;
    m_rowsDirty = false;
    const QList<VantrelChatMessage> &messages = m_model.messages();
    const bool empty = messages.isEmpty();
    m_stack->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_scroll));
    m_firstShown = int(std::max<qsizetype>(0, messages.size() - m_shownLimit));

    std::map<QUuid, PanelMessageBubble *> previous;
    previous.swap(m_bubbles);
    QList<PanelMessageBubble *> order;
    for (qsizetype i = m_firstShown; i < messages.size(); ++i) {
        const VantrelChatMessage &message = messages.at(i);
        PanelMessageBubble *bubble = nullptr;
        if (auto it = previous.find(message.id); it != previous.end()) {
            if (it->second->drawsLike(message))
                bubble = it->second;
            else {
                it->second->hide();
                it->second->deleteLater();
            }
            previous.erase(it);
        }
        if (!bubble)
            bubble = makeBubble(message);
        m_bubbles[message.id] = bubble;
        order.append(bubble);
    }
    for (auto &[id, bubble] : previous) {
        bubble->hide();
        bubble->deleteLater();
    }
    for (PanelMessageBubble *bubble : std::as_const(m_order))
        m_list->removeWidget(bubble);
    m_order = order;
    for (qsizetype i = 0; i < m_order.size(); ++i)
        m_list->insertWidget(int(i), m_order.at(i));

    // A streaming reply shows as a reply row under the messages until its run ends.
    if (m_streaming) {
        m_list->removeWidget(m_streaming);
        m_streaming->hide();
        m_streaming->deleteLater();
        m_streaming = nullptr;
    }
    const std::optional<QString> &streamed = m_model.streamingAssistantText();
    if (!empty && streamed && !streamed->trimmed().isEmpty()) {
        VantrelChatMessage live;
        live.role = QStringLiteral("assistant");
        live.content = { chat::VantrelChatMessageContent::textPart(*streamed) };
        m_streaming = new PanelMessageBubble(
            live, PanelMessageBubble::Actions { {}, {}, {}, {}, {}, {}, m_env.openUrl, m_env.speech }, m_listContent);
        m_list->insertWidget(int(m_order.size()), m_streaming);
    }
    applyRowState();
    syncTyping();
    if (messages.size() != m_lastCount) {
        m_lastCount = messages.size();
        scrollToEnd();
    }
}

void PanelChatView::loadEarlierRows()
{
    if (m_firstShown <= 0)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int before = bar->maximum();
    m_shownLimit += std::max(1, m_env.rowBatch);
    const qsizetype count = m_lastCount;
    m_rowsDirty = true;
    syncRows();
    m_lastCount = count;
    m_listContent->adjustSize();
    bar->setValue(bar->maximum() - before);
}

void PanelChatView::syncTyping()
{
    const bool shows = !m_model.messages().isEmpty() && (m_model.isSending() || m_model.pendingRunCount() > 0);
    m_typing->setVisible(shows);
}

void PanelChatView::applyRowState()
{
    for (auto &[id, bubble] : m_bubbles) {
        bubble->setHovered(m_hoveredID == id);
        const bool editing = m_editingID == id;
        bubble->setEditing(editing, editing ? std::optional<QString>(m_editText) : std::nullopt);
    }
}

void PanelChatView::scrollToEnd()
{
    m_followsEnd = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_followsEnd)
            return;
        // The rows just added have no geometry until the layouts ran: run them now, so that
        // the end is the end of the new reply.
        m_listContent->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = m_scroll->verticalScrollBar();
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(bar->maximum());
        m_scrollAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QList<PanelMessageBubble *> PanelChatView::bubbles() const
{
    return m_order;
}

PanelMessageBubble *PanelChatView::bubbleFor(const QUuid &id) const
{
    const auto it = m_bubbles.find(id);
    return it == m_bubbles.end() ? nullptr : it->second;
}

bool PanelChatView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// ---- row actions ----

void PanelChatView::setHoveredMessage(const std::optional<QUuid> &id)
{
    m_hoveredID = id;
    for (auto &[key, bubble] : m_bubbles)
        bubble->setHovered(m_hoveredID == key);
}

void PanelChatView::startEdit(const QUuid &id)
{
    const auto &messages = m_model.messages();
    const auto it = std::find_if(
        messages.cbegin(), messages.cend(), [&id](const VantrelChatMessage &message) { return message.id == id; });
    if (it == messages.cend())
        return;
    m_editText = PanelChatLogic::editText(*it);
    m_editingID = id;
    applyRowState();
}

void PanelChatView::setEditText(const QString &text)
{
    m_editText = text;
    if (m_editingID) {
        if (PanelMessageBubble *bubble = bubbleFor(*m_editingID); bubble && bubble->editor())
            bubble->editor()->setPlainText(text);
    }
}

void PanelChatView::saveEdit()
{
    m_editingID.reset();
    applyRowState();
    if (const auto text = PanelChatLogic::savedEditText(m_editText)) {
        m_model.setInput(*text);
        m_model.sendEnsureReady();
    }
}

void PanelChatView::cancelEdit()
{
    m_editingID.reset();
    m_editText.clear();
    applyRowState();
}

void PanelChatView::regenerate(const QUuid &id)
{
    if (const auto text = PanelChatLogic::regenerateText(m_model.messages(), id)) {
        m_model.setInput(*text);
        m_model.sendEnsureReady();
    }
}

void PanelChatView::retry(const QUuid &id)
{
    const auto &messages = m_model.messages();
    for (const VantrelChatMessage &message : messages) {
        if (message.id != id)
            continue;
        if (const auto text = PanelChatLogic::retryText(message)) {
            m_model.setInput(*text);
            m_model.sendEnsureReady();
        }
        return;
    }
}

// ---- composer ----

void PanelChatView::sendWithSound()
{
    if (m_env.playSendSound)
        m_env.playSendSound();
    m_model.sendEnsureReady();
}

QCoro::Task<void> PanelChatView::openFilePicker()
{
    if (!m_env.chooseFiles)
        co_return;
    // The panel stays above other windows: it makes way for the file dialog and comes back after.
    QPointer<QWidget> panel(window());
    const bool hidPanel = panel && panel != this && panel->isVisible();
    if (hidPanel)
        panel->hide();
    QPointer<PanelChatView> self(this);
    auto choose = m_env.chooseFiles;
    const QList<QUrl> urls = co_await choose(nullptr);
    if (hidPanel && panel) {
        panel->setAttribute(Qt::WA_ShowWithoutActivating, true);
        panel->show();
        panel->raise();
        panel->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    if (self && !urls.isEmpty())
        self->m_model.addAttachments(urls);
}

bool PanelChatView::handleDrop(const QMimeData &mime)
{
    return m_composer->handleDrop(mime);
}

void PanelChatView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PanelChatView::dropEvent(QDropEvent *event)
{
    if (event->mimeData())
        handleDrop(*event->mimeData());
    event->acceptProposedAction();
}

void PanelChatView::setMicRecording(bool recording, const QString &language, const QString &problem)
{
    m_composer->setMicRecording(recording, language, problem);
}

bool PanelChatView::isMicRecording() const
{
    return m_composer->isMicRecording();
}

QPlainTextEdit *PanelChatView::composerText() const
{
    return m_composer->textEdit();
}

QToolButton *PanelChatView::sendButton() const
{
    return m_composer->panelSendButton();
}

QToolButton *PanelChatView::micButton() const
{
    return m_composer->panelMicButton();
}

QToolButton *PanelChatView::modelButton() const
{
    return m_composer->modelPill();
}

QLabel *PanelChatView::characterCountLabel() const
{
    return m_composer->characterCountLabel();
}

QWidget *PanelChatView::attachmentStrip() const
{
    return m_composer->attachmentsStrip();
}

} // namespace vantrel
