#include "Vantrel/ChatPanel/Widgets/PanelChatView.h"

#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/ChatPanel/PanelChatLogic.h"
#include "Vantrel/ChatPanel/Widgets/PanelGlyphs.h"
#include "Vantrel/Shell/SoundEffectPlayer.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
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

namespace {

// The panel draws its own background: scroll areas and their contents stay clear.
void clearBackground(QScrollArea *area)
{
    QPalette p = area->palette();
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::Base, Qt::transparent);
    area->setPalette(p);
    area->setAutoFillBackground(false);
    area->viewport()->setPalette(p);
    area->viewport()->setAutoFillBackground(false);
}

// The composer's 1-pixel separator.
class Separator : public QWidget
{
public:
    explicit Separator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), PanelStyle::white(0.06));
    }
};

// One pending attachment: its preview or a document symbol with the name, and a remove button.
class AttachmentTile : public QWidget
{
public:
    AttachmentTile(const chat::VantrelPendingAttachment &attachment, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
        , m_preview(attachment.preview)
    {
        setFixedSize(62, 62);
        setToolTip(attachment.fileName);
        if (!m_preview) {
            auto *icon = new QLabel(this);
            icon->setPixmap(PanelGlyphs::pixmap(QStringLiteral("doc.fill"), 18, PanelStyle::secondaryText()));
            icon->setAlignment(Qt::AlignCenter);
            icon->setGeometry(0, 12, 56, 22);
            auto *name = new QLabel(this);
            name->setTextFormat(Qt::PlainText);
            name->setFont(PanelStyle::font(9));
            name->setAlignment(Qt::AlignCenter);
            name->setText(QFontMetrics(name->font()).elidedText(attachment.fileName, Qt::ElideMiddle, 52));
            QPalette p = name->palette();
            p.setColor(QPalette::WindowText, PanelStyle::secondaryText());
            name->setPalette(p);
            name->setGeometry(2, 36, 52, 14);
        }
        auto *remove = PanelStyle::iconButton(
            QStringLiteral("xmark"), 9, Qt::white, QStringLiteral("Remove attachment"), this, 16);
        remove->setStyleSheet(QStringLiteral(
            "QToolButton { border: none; border-radius: 8px; background: rgba(0,0,0,153); padding: 0; }"));
        remove->move(46, 0);
        QObject::connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 6, 56, 56);
        QPainterPath clip;
        clip.addRoundedRect(tile, 8, 8);
        if (m_preview && !m_preview->isNull()) {
            painter.setClipPath(clip);
            const QImage scaled
                = m_preview->scaled(QSize(112, 112), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRectF source((scaled.width() - 112) / 2.0, (scaled.height() - 112) / 2.0, 112, 112);
            painter.drawImage(tile, scaled, source);
        } else {
            painter.fillPath(clip, PanelStyle::white(0.08));
        }
    }

private:
    std::optional<QImage> m_preview;
};

} // namespace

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
    clearBackground(m_scroll);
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

    m_stripScroll = new QScrollArea(this);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setWidgetResizable(true);
    clearBackground(m_stripScroll);
    m_strip = new QWidget();
    m_strip->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(14, 8, 14, 8);
    m_stripLayout->setSpacing(8);
    m_stripScroll->setWidget(m_strip);
    m_stripScroll->setFixedHeight(62 + 16);
    m_stripScroll->hide();
    layout->addWidget(m_stripScroll);

    layout->addWidget(buildComposer());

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
        syncComposer();
        if (m_model.isSending())
            scrollToEnd();
    });
    connect(&m_model, &VantrelChatViewModel::pendingRunCountChanged, this, &PanelChatView::syncTyping);
    connect(&m_model, &VantrelChatViewModel::inputChanged, this, [this] {
        syncInputFromModel();
        syncComposer();
    });
    connect(&m_model, &VantrelChatViewModel::attachmentsChanged, this, [this] {
        syncAttachments();
        syncComposer();
    });
    connect(&m_model, &VantrelChatViewModel::modelChoicesChanged, this, &PanelChatView::syncModelMenu);
    connect(&m_model, &VantrelChatViewModel::modelSelectionIDChanged, this, &PanelChatView::syncModelMenu);

    syncInputFromModel();
    syncAttachments();
    syncModelMenu();
    syncComposer();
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

QWidget *PanelChatView::buildComposer()
{
    auto *composer = new QWidget(this);
    auto *outer = new QVBoxLayout(composer);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new Separator(composer));
    auto *inner = new QVBoxLayout();
    inner->setContentsMargins(14, 10, 14, 10);
    inner->setSpacing(8);

    m_text = new QPlainTextEdit(composer);
    m_text->setPlaceholderText(QStringLiteral("Message Vantrel\u2026"));
    m_text->setFont(PanelStyle::font(14));
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setTabChangesFocus(true);
    m_text->document()->setDocumentMargin(0);
    m_text->setContentsMargins(4, 0, 4, 0);
    QPalette tp = m_text->palette();
    tp.setColor(QPalette::Base, Qt::transparent);
    tp.setColor(QPalette::Text, PanelStyle::primaryText());
    tp.setColor(QPalette::PlaceholderText, PanelStyle::tertiaryText());
    tp.setColor(QPalette::Window, Qt::transparent);
    m_text->setPalette(tp);
    m_text->viewport()->setPalette(tp);
    m_text->viewport()->setAutoFillBackground(false);
    m_text->installEventFilter(this);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        fitComposerHeight();
        if (m_syncingText)
            return;
        m_model.setInput(m_textSync.viewEdited(m_text->toPlainText()));
    });
    inner->addWidget(m_text);

    auto *row = new QHBoxLayout();
    row->setSpacing(16);
    m_attach = PanelStyle::iconButton(
        QStringLiteral("plus.circle"), 16, PanelStyle::secondaryText(), QStringLiteral("Attach files"), composer);
    connect(m_attach, &QToolButton::clicked, this, [this] { openFilePicker(); });
    row->addWidget(m_attach);

    m_modelPill = new QToolButton(composer);
    m_modelPill->setAutoRaise(true);
    m_modelPill->setCursor(Qt::PointingHandCursor);
    m_modelPill->setPopupMode(QToolButton::InstantPopup);
    m_modelPill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_modelPill->setIcon(PanelGlyphs::icon(QStringLiteral("sparkles"), 10, PanelStyle::accent()));
    m_modelPill->setIconSize(QSize(10, 10));
    m_modelPill->setFont(PanelStyle::font(12, QFont::Medium));
    m_modelPill->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; color: %1; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(PanelStyle::secondaryText().name()));
    m_modelPill->setMenu(new QMenu(m_modelPill));
    row->addWidget(m_modelPill);
    row->addStretch(1);

    m_count = new QLabel(composer);
    m_count->setFont(PanelStyle::monospaceFont(10, QFont::Medium));
    QPalette cp = m_count->palette();
    cp.setColor(QPalette::WindowText, PanelStyle::tertiaryText());
    m_count->setPalette(cp);
    m_count->hide();
    row->addWidget(m_count);

    m_mic = PanelStyle::iconButton(
        QStringLiteral("mic"), 16, PanelStyle::secondaryText(), QStringLiteral("Dictate"), composer, 22);
    connect(m_mic, &QToolButton::clicked, this, [this] {
        if (m_onMicTap)
            m_onMicTap();
    });
    m_mic->setVisible(bool(m_onMicTap));
    row->addWidget(m_mic);

    m_send = PanelStyle::iconButton(
        QStringLiteral("arrow.up.circle.fill"), 22, PanelStyle::accent(), QStringLiteral("Send"), composer, 22);
    connect(m_send, &QToolButton::clicked, this, &PanelChatView::sendWithSound);
    row->addWidget(m_send);
    m_spinner = new BusySpinner(22, composer);
    m_spinner->setColor(PanelStyle::secondaryText());
    m_spinner->hide();
    row->addWidget(m_spinner);
    inner->addLayout(row);
    outer->addLayout(inner);
    fitComposerHeight();
    return composer;
}

void PanelChatView::fitComposerHeight()
{
    const int lines = std::clamp(int(m_text->document()->size().height()), 1, 4);
    m_text->setFixedHeight(lines * m_text->fontMetrics().lineSpacing() + 4);
}

bool PanelChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::InputMethod)
        m_hasPreedit = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto action = ChatComposerSupport::returnKeyAction(key->key(), key->modifiers(), m_hasPreedit);
        if (action == ChatComposerSupport::ReturnKeyAction::send) {
            sendWithSound();
            return true;
        }
        if (action == ChatComposerSupport::ReturnKeyAction::insertNewline) {
            m_text->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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
    const QList<QUrl> files = ChatComposerSupport::dropContent(mime).files;
    if (files.isEmpty())
        return false;
    m_model.addAttachments(files);
    return true;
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
    m_micRecording = recording;
    m_mic->setIcon(PanelGlyphs::icon(recording ? QStringLiteral("mic.fill") : QStringLiteral("mic"), 16,
        recording ? PanelStyle::accent() : PanelStyle::secondaryText()));
    // The panel has no error line: the button says what the dictation listens in, or why it
    // could not.
    if (recording)
        m_mic->setToolTip(language.isEmpty() ? QStringLiteral("Stop dictation")
                                             : QStringLiteral("Stop dictation (listening in %1)").arg(language));
    else
        m_mic->setToolTip(problem.isEmpty() ? QStringLiteral("Dictate") : problem);
    if (!recording && !problem.isEmpty() && m_mic->isVisible())
        QToolTip::showText(m_mic->mapToGlobal(QPoint(0, m_mic->height())), problem, m_mic);
}

void PanelChatView::syncInputFromModel()
{
    const auto replacement = m_textSync.modelChanged(m_model.input(), m_text->toPlainText(), m_text->hasFocus());
    if (!replacement)
        return;
    m_syncingText = true;
    m_text->setPlainText(*replacement);
    m_text->moveCursor(QTextCursor::End);
    m_syncingText = false;
    fitComposerHeight();
}

void PanelChatView::syncComposer()
{
    const bool sending = m_model.isSending();
    const bool can = PanelChatLogic::canSend(m_model.input(), int(m_model.attachments().size()));
    m_send->setVisible(!sending);
    m_spinner->setVisible(sending);
    m_send->setEnabled(can);
    QColor off = PanelStyle::secondaryText();
    off.setAlphaF(0.4f);
    m_send->setIcon(PanelGlyphs::icon(QStringLiteral("arrow.up.circle.fill"), 22, can ? PanelStyle::accent() : off));
    const auto count = PanelChatLogic::shownCharacterCount(m_model.input());
    m_count->setVisible(count.has_value());
    if (count)
        m_count->setText(QString::number(*count));
}

void PanelChatView::syncModelMenu()
{
    const auto &choices = m_model.modelChoices();
    const QString selection = m_model.modelSelectionID();
    m_modelPill->setText(PanelChatLogic::activeModelLabel(choices, selection));
    QMenu *menu = m_modelPill->menu();
    menu->clear();
    for (const chat::VantrelChatModelChoice &choice : choices) {
        QAction *action = menu->addAction(choice.displayLabel());
        const QString id = choice.selectionID();
        if (id == selection)
            action->setIcon(PanelGlyphs::icon(QStringLiteral("checkmark"), 12, PanelStyle::primaryText()));
        connect(action, &QAction::triggered, this, [this, id] { m_model.selectModel(id); });
    }
}

void PanelChatView::syncAttachments()
{
    while (QLayoutItem *item = m_stripLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto &attachments = m_model.attachments();
    for (const chat::VantrelPendingAttachment &attachment : attachments) {
        const QUuid id = attachment.id;
        m_stripLayout->addWidget(new AttachmentTile(
            attachment, [this, id] { m_model.removeAttachment(id); }, m_strip));
    }
    m_stripLayout->addStretch(1);
    m_stripScroll->setVisible(!attachments.isEmpty());
}

} // namespace vantrel
