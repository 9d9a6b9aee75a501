#include "Vantrel/Chat/Widgets/ChatComposer.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/PlainTextLines.h"
#include "VantrelChatUI/VantrelChatViewModel.h"
#include "VantrelKit/Async/Detached.h"

#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel {

using namespace ChatComposerSupport;

namespace {

using ChatText::pixelFont;

bool hasLocalFiles(const QMimeData *mime)
{
    if (!mime)
        return false;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

QString tooLargeText(const QString &fileName)
{
    return QStringLiteral("Attachment ") + fileName + QStringLiteral(" exceeds 10 MB limit");
}

// The model pill: sparkles, the model's name and a chevron; opens the model menu.
class ModelPill : public QToolButton
{
public:
    explicit ModelPill(QWidget *parent)
        : QToolButton(parent)
    {
        setPopupMode(QToolButton::InstantPopup);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QStringLiteral("Model and thinking"));
        setFont(pixelFont(12, QFont::Medium));
    }
    void setLabel(const QString &label)
    {
        m_label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return { 12 + 4 + fontMetrics().horizontalAdvance(m_label) + 4 + 8 + 12, 24 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus())
            ChatPaint::roundedPanel(painter, QRectF(rect()), 6, ChatTheme::white(0.5, 0.12), Qt::transparent, 0);
        const qreal dpr = devicePixelRatioF();
        int x = 6;
        const int cy = height() / 2;
        painter.drawPixmap(
            x, cy - 6, ChatGlyphs::pixmap(QStringLiteral("sparkles"), 12, ChatColors::accent(this), dpr));
        x += 12 + 4;
        painter.setPen(ChatColors::secondary(this));
        painter.setFont(font());
        const int w = fontMetrics().horizontalAdvance(m_label);
        painter.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        x += w + 4;
        painter.drawPixmap(
            x, cy - 4, ChatGlyphs::pixmap(QStringLiteral("chevron.down"), 8, ChatColors::tertiary(this), dpr));
    }

private:
    QString m_label;
};

// One pending attachment: a thumbnail or icon, its name, and a remove button.
class AttachmentTile : public QWidget, public PaintedText
{
public:
    AttachmentTile(const chat::VantrelPendingAttachment &attachment, std::function<void()> remove, QWidget *parent)
        : QWidget(parent)
        , m_attachment(attachment)
    {
        setFixedSize(6 + 64 + 6 + 4, 6 + 56 + 4 + 14 + 6 + 4);
        auto *button
            = new ChatIconButton(QStringLiteral("xmark.circle.fill"), 16, QStringLiteral("Remove attachment"), this);
        button->setSymbol(QStringLiteral("xmark.circle.fill"), ChatTheme::white(0.0, 0.6));
        button->setFixedSize(20, 20);
        button->move(width() - 20, 0);
        connect(button, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
    }
    // The whole name, which the tile shortens.
    QString readableText() const override { return m_attachment.fileName; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card(0, 4, 6 + 64 + 6, 6 + 56 + 4 + 14 + 6);
        const bool dark = ReadableColors::isDark(palette());
        ChatPaint::roundedPanel(painter, card, 10, dark ? ChatTheme::white(1, 0.04) : ChatTheme::white(0, 0.04),
            dark ? ChatTheme::white(1, 0.08) : ChatTheme::white(0, 0.1));
        const QRectF thumb(card.left() + 6 + 4, card.top() + 6, 56, 56);
        QPainterPath clip;
        clip.addRoundedRect(thumb, 8, 8);
        if (m_attachment.preview && !m_attachment.preview->isNull()) {
            painter.save();
            painter.setClipPath(clip);
            const QImage &image = *m_attachment.preview;
            const QSizeF filled = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(thumb.center().x() - filled.width() / 2, thumb.center().y() - filled.height() / 2,
                filled.width(), filled.height());
            painter.drawImage(target, image);
            painter.restore();
        } else {
            painter.fillPath(clip, dark ? ChatTheme::white(1, 0.06) : ChatTheme::white(0, 0.06));
            const QPixmap icon = ChatGlyphs::pixmap(ChatComposerSupport::fileIcon(m_attachment.fileName), 22,
                ChatColors::secondary(this), devicePixelRatioF());
            painter.drawPixmap(QPointF(thumb.center().x() - 11, thumb.center().y() - 11), icon);
        }
        QFont font = pixelFont(10);
        painter.setFont(font);
        painter.setPen(ChatColors::secondary(this));
        const QString caption = QFontMetrics(font).elidedText(m_attachment.fileName, Qt::ElideMiddle, 64);
        painter.drawText(QRectF(card.left() + 6, thumb.bottom() + 4, 64, 14), Qt::AlignCenter, caption);
    }

private:
    chat::VantrelPendingAttachment m_attachment;
};

} // namespace

// ---- text edit ----

ChatComposerTextEdit::ChatComposerTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(pixelFont(14));
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(2);
    setAccessibleName(QStringLiteral("Message"));
    connect(document(), &QTextDocument::contentsChanged, this, &ChatComposerTextEdit::updateHeight);
    updateHeight();
}

void ChatComposerTextEdit::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    setAccessibleDescription(text);
}

void ChatComposerTextEdit::setHeightRange(int minimum, int maximum)
{
    m_minHeight = minimum;
    m_maxHeight = maximum;
    updateHeight();
}

void ChatComposerTextEdit::setLineFit(int maxLines, int extraPixels)
{
    m_fitLines = maxLines;
    m_fitExtra = extraPixels;
    updateHeight();
}

void ChatComposerTextEdit::updateHeight()
{
    if (m_fitLines > 0) {
        // The plain text layout measures its document in lines.
        const int lines = std::clamp(int(document()->size().height()), 1, m_fitLines);
        setFixedHeight(
            std::max(lines * fontMetrics().lineSpacing() + m_fitExtra, PlainTextLines::heightFor(this, lines)));
        return;
    }
    const int lines = qMax(1, document()->lineCount());
    setFixedHeight(qBound(m_minHeight, PlainTextLines::heightFor(this, lines), m_maxHeight));
}

void ChatComposerTextEdit::keyPressEvent(QKeyEvent *event)
{
    switch (returnKeyAction(event->key(), event->modifiers(), hasPreeditText())) {
    case ReturnKeyAction::send:
        Q_EMIT sendRequested();
        event->accept();
        return;
    case ReturnKeyAction::insertNewline:
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    case ReturnKeyAction::ordinary:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatComposerTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

bool ChatComposerTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source)
        return false;
    return !imageAttachments(*source).isEmpty() || !imageFileReferences(*source).isEmpty()
        || QPlainTextEdit::canInsertFromMimeData(source);
}

void ChatComposerTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    const auto images = imageAttachments(*source);
    if (!images.isEmpty()) {
        for (const auto &image : images)
            Q_EMIT imagePasted(image.data, image.fileName, image.mimeType);
        return;
    }
    const auto references = imageFileReferences(*source);
    if (!references.isEmpty()) {
        auto load = [](QPointer<ChatComposerTextEdit> self, QList<ImageFileReference> references) -> QCoro::Task<void> {
            const LoadedImages loaded = co_await loadImageFiles(std::move(references), maxPastedFileBytes);
            if (!self)
                co_return;
            if (!loaded.tooLarge.isEmpty())
                Q_EMIT self->pastedFilesTooLarge(loaded.tooLarge);
            for (const auto &image : loaded.images)
                Q_EMIT self->imagePasted(image.data, image.fileName, image.mimeType);
        };
        runDetached(load(this, references), QStringLiteral("Composer: paste images"));
        return;
    }
    // Text only: what the clipboard holds as plain text.
    if (source->hasText())
        textCursor().insertText(source->text());
}

void ChatComposerTextEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (hasLocalFiles(event->mimeData())) {
        event->ignore(); // files are the composer's drop
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void ChatComposerTextEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (hasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void ChatComposerTextEdit::dropEvent(QDropEvent *event)
{
    if (hasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void ChatComposerTextEdit::paintEvent(QPaintEvent *event)
{
    if (toPlainText().trimmed().isEmpty() && !m_placeholder.isEmpty() && m_preedit.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(ChatColors::hint(this));
        painter.setFont(font());
        const qreal margin = document()->documentMargin();
        const QRectF box = QRectF(viewport()->rect()).adjusted(margin + 2, margin, -margin, -margin);
        if (m_placeholder.contains(QLatin1Char('\n')))
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, m_placeholder);
        else
            m_placeholderLine.draw(painter, box, Qt::AlignLeft | Qt::AlignTop, m_placeholder);
    }
    QPlainTextEdit::paintEvent(event);
}

// ---- send button ----

ChatSendButton::ChatSendButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_spinner(new BusySpinner(12, this))
{
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_spinner->setColor(Qt::white);
    m_spinner->move(7, 7);
    m_spinner->hide();
}

void ChatSendButton::setState(const SendButtonState &state, const QColor &accent)
{
    m_state = state;
    m_fill = state.kind == SendButtonKind::stop ? QColor(255, 69, 58) : accent;
    setEnabled(state.enabled);
    m_spinner->setVisible(state.busy);
    const QString name = state.kind == SendButtonKind::stop ? QStringLiteral("Stop") : QStringLiteral("Send");
    setToolTip(name);
    setAccessibleName(name);
    update();
}

void ChatSendButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(rect()));
    if (hasFocus()) {
        painter.setPen(QPen(ChatColors::accent(this), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    if (m_state.busy)
        return;
    const QString symbol
        = m_state.kind == SendButtonKind::stop ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up");
    painter.drawPixmap(QPointF(7, 7), ChatGlyphs::pixmap(symbol, 12, Qt::white, devicePixelRatioF()));
}

// ---- composer ----

VantrelChatComposer::VantrelChatComposer(chat::VantrelChatViewModel &model, ChatViewStyle style,
    bool showsSessionSwitcher, std::function<void()> onMicTap, const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_style(style)
    , m_onMicTap(std::move(onMicTap))
    , m_environment(environment)
{
    Q_UNUSED(showsSessionSwitcher); // handed over by the chat view; nothing here draws it
    const bool standard = style == ChatViewStyle::standard;
    const int padding = style == ChatViewStyle::onboarding ? 5 : 6;
    setAcceptDrops(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto *box = new QVBoxLayout;
    // The entry box's padding, plus room for its shadow.
    box->setContentsMargins(padding, padding, padding, padding + 6);
    box->setSpacing(4);

    if (standard) {
        m_stripScroll = new QScrollArea(this);
        m_stripScroll->setFrameShape(QFrame::NoFrame);
        m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_stripScroll->setWidgetResizable(true);
        m_stripScroll->setFixedHeight(6 + 56 + 4 + 14 + 6 + 4 + 8);
        m_stripScroll->viewport()->setAutoFillBackground(false);
        m_strip = new QWidget;
        m_strip->setAutoFillBackground(false);
        m_stripLayout = new QHBoxLayout(m_strip);
        m_stripLayout->setContentsMargins(0, 4, 0, 4);
        m_stripLayout->setSpacing(8);
        m_stripScroll->setWidget(m_strip);
        box->addWidget(m_stripScroll);
    }

    m_editor = new QWidget(this);
    auto *editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(12, 10, 12, 10);
    editor->setSpacing(6);
    m_text = new ChatComposerTextEdit(m_editor);
    m_text->setPlaceholder(QStringLiteral("Message Vantrel\u2026"));
    if (style == ChatViewStyle::onboarding)
        m_text->setHeightRange(24, 52);
    else
        m_text->setHeightRange(22, 36);
    auto *textHolder = new QVBoxLayout;
    textHolder->setContentsMargins(4, 3, 4, 3);
    textHolder->addWidget(m_text);
    editor->addLayout(textHolder);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    if (standard) {
        m_plus = new QToolButton(m_editor);
        m_plus->setAutoRaise(true);
        m_plus->setToolTip(QStringLiteral("Add attachment"));
        m_plus->setAccessibleName(QStringLiteral("Add attachment"));
        m_plus->setFixedSize(28, 28);
        m_plus->setIconSize(QSize(14, 14));
        m_plus->setCursor(Qt::PointingHandCursor);
        m_plus->setIcon(ChatGlyphs::icon(QStringLiteral("plus"), 14, ChatColors::tertiary(this)));
        auto *menu = new QMenu(m_plus);
        menu->addAction(ChatGlyphs::icon(QStringLiteral("doc"), 14, ChatColors::label(this)),
            QStringLiteral("Upload File"), this, &VantrelChatComposer::pickFiles);
        menu->addAction(ChatGlyphs::icon(QStringLiteral("camera.viewfinder"), 14, ChatColors::label(this)),
            QStringLiteral("Take Screenshot"), this, &VantrelChatComposer::takeScreenshot);
        menu->addAction(ChatGlyphs::icon(QStringLiteral("doc.on.clipboard"), 14, ChatColors::label(this)),
            QStringLiteral("Paste Image"), this, &VantrelChatComposer::pasteImageFromClipboard);
        // Opened by hand, so the button shows no menu arrow.
        connect(m_plus, &QToolButton::clicked, menu,
            [this, menu] { menu->popup(m_plus->mapToGlobal(QPoint(0, m_plus->height()))); });
        m_plusMenu = menu;
        controls->addWidget(m_plus);
        if (m_onMicTap) {
            m_mic = new ChatIconButton(QStringLiteral("mic"), 14, QStringLiteral("Voice input"), m_editor);
            connect(m_mic, &QToolButton::clicked, this, [this] {
                if (m_onMicTap)
                    m_onMicTap();
            });
            controls->addWidget(m_mic);
        }
    }
    controls->addStretch(1);
    if (standard) {
        m_modelPill = new ModelPill(m_editor);
        m_modelMenu = new QMenu(m_modelPill);
        m_modelPill->setMenu(m_modelMenu);
        connect(m_modelMenu, &QMenu::aboutToShow, this, &VantrelChatComposer::rebuildModelMenu);
        controls->addWidget(m_modelPill);
    }
    m_send = new ChatSendButton(m_editor);
    controls->addWidget(m_send);
    editor->addLayout(controls);
    box->addWidget(m_editor);
    outer->addLayout(box);

    if (standard) {
        m_connectionRow = new QWidget(this);
        auto *row = new QHBoxLayout(m_connectionRow);
        row->setContentsMargins(0, 0, 0, 8);
        row->setSpacing(6);
        row->addStretch(1);
        m_connectionDot = new QLabel(m_connectionRow);
        m_connectionDot->setFixedSize(10, 10);
        m_connectionText = new QLabel(m_connectionRow);
        m_connectionModel = new QLabel(m_connectionRow);
        auto *separator = new QLabel(QStringLiteral("|"), m_connectionRow);
        // A divider between the two texts, faint on purpose.
        separator->setObjectName(QStringLiteral("statusSeparator"));
        for (QLabel *label : { m_connectionText, separator, m_connectionModel }) {
            label->setTextFormat(Qt::PlainText);
            label->setFont(pixelFont(11));
        }
        QPalette p = separator->palette();
        p.setColor(QPalette::WindowText, ChatTheme::white(1, 0.25));
        separator->setPalette(p);
        row->addWidget(m_connectionDot);
        row->addWidget(m_connectionText);
        row->addWidget(separator);
        row->addWidget(m_connectionModel);
        row->addStretch(1);
        outer->addWidget(m_connectionRow);
    }

    connect(m_text, &ChatComposerTextEdit::sendRequested, this, [this] { m_model.send(); });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_send->state().kind == SendButtonKind::stop)
            m_model.abort();
        else
            m_model.send();
    });
    connect(m_text, &ChatComposerTextEdit::imagePasted, this,
        [this](const QByteArray &data, const QString &fileName, const QString &mimeType) {
            m_model.addImageAttachment(data, fileName, mimeType);
        });
    connect(m_text, &ChatComposerTextEdit::pastedFilesTooLarge, this,
        [this](const QStringList &names) { m_model.setErrorText(tooLargeText(names.first())); });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_writingView)
            return;
        m_model.setInput(m_sync.viewEdited(m_text->toPlainText()));
    });
    connect(&m_model, &chat::VantrelChatViewModel::inputChanged, this, &VantrelChatComposer::syncInputFromModel);
    for (auto signal : { &chat::VantrelChatViewModel::pendingRunCountChanged,
             &chat::VantrelChatViewModel::isSendingChanged, &chat::VantrelChatViewModel::isAbortingChanged,
             &chat::VantrelChatViewModel::inputChanged, &chat::VantrelChatViewModel::attachmentsChanged })
        connect(&m_model, signal, this, &VantrelChatComposer::refreshSendButton);
    connect(&m_model, &chat::VantrelChatViewModel::attachmentsChanged, this, &VantrelChatComposer::refreshAttachments);
    connect(&m_model, &chat::VantrelChatViewModel::modelChoicesChanged, this, &VantrelChatComposer::refreshModelPill);
    connect(
        &m_model, &chat::VantrelChatViewModel::modelSelectionIDChanged, this, &VantrelChatComposer::refreshModelPill);
    connect(&m_model, &chat::VantrelChatViewModel::healthOKChanged, this, &VantrelChatComposer::refreshConnection);

    syncInputFromModel();
    refreshSendButton();
    refreshAttachments();
    refreshModelPill();
    refreshConnection();
    setMicRecording(false);
}

QString VantrelChatComposer::activeModelPillLabel() const
{
    return ChatComposerSupport::activeModelPillLabel(m_model.modelChoices(), m_model.modelSelectionID());
}

void VantrelChatComposer::setMicRecording(bool recording, const QString &language, const QString &problem)
{
    m_micRecording = recording;
    if (m_panel) {
        setPanelMicRecording(recording, language, problem);
        return;
    }
    if (!m_mic)
        return;
    if (recording) {
        m_mic->setSymbol(QStringLiteral("mic.fill"), QColor(255, 69, 58));
        m_mic->setToolTipText(language.isEmpty() ? QStringLiteral("Stop recording")
                                                 : QStringLiteral("Stop recording (listening in %1)").arg(language));
    } else {
        m_mic->setSymbol(QStringLiteral("mic"), ChatColors::tertiary(this));
        m_mic->setToolTipText(QStringLiteral("Voice input"));
    }
}

void VantrelChatComposer::syncInputFromModel()
{
    const auto replacement = m_sync.modelChanged(m_model.input(), m_text->toPlainText(), m_text->hasFocus());
    if (!replacement)
        return;
    m_writingView = true;
    m_text->setPlainText(*replacement);
    QTextCursor cursor = m_text->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_text->setTextCursor(cursor);
    m_writingView = false;
}

void VantrelChatComposer::refreshSendButton()
{
    const QColor accent = ChatColors::accent(this);
    m_send->setState(
        sendButtonState(m_model.pendingRunCount(), m_model.isSending(), m_model.isAborting(), m_model.canSend()),
        accent);
    m_text->viewport()->update();
}

void VantrelChatComposer::refreshAttachments()
{
    if (m_panel) {
        refreshPanelAttachments();
        return;
    }
    if (!m_stripScroll)
        return;
    while (QLayoutItem *item = m_stripLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &attachment : m_model.attachments()) {
        const QUuid id = attachment.id;
        m_stripLayout->addWidget(new AttachmentTile(
            attachment, [this, id] { m_model.removeAttachment(id); }, m_strip));
    }
    m_stripLayout->addStretch(1);
    m_stripScroll->setVisible(!m_model.attachments().isEmpty());
}

void VantrelChatComposer::refreshModelPill()
{
    if (m_panel) {
        refreshPanelModelMenu();
        return;
    }
    const QString label = activeModelPillLabel();
    if (m_modelPill) {
        static_cast<ModelPill *>(m_modelPill)->setLabel(label);
        m_modelPill->setVisible(m_model.showsModelPicker());
        rebuildModelMenu();
    }
    if (m_connectionModel)
        m_connectionModel->setText(label);
}

void VantrelChatComposer::rebuildModelMenu()
{
    if (!m_modelMenu)
        return;
    m_modelMenu->clear();
    for (const auto &choice : m_model.modelChoices()) {
        QAction *action = m_modelMenu->addAction(choice.displayLabel());
        action->setCheckable(true);
        action->setChecked(choice.selectionID() == m_model.modelSelectionID());
        const QString id = choice.selectionID();
        connect(action, &QAction::triggered, this, [this, id] { m_model.selectModel(id); });
    }
    m_modelMenu->addSeparator();
    QMenu *thinking = m_modelMenu->addMenu(QStringLiteral("Thinking"));
    for (const QString &level : thinkingLevels()) {
        QAction *action = thinking->addAction(thinkingLevelTitle(level));
        action->setCheckable(true);
        action->setChecked(level == m_model.thinkingLevel());
        connect(action, &QAction::triggered, this, [this, level] { m_model.selectThinkingLevel(level); });
    }
}

void VantrelChatComposer::setGatewayConfigured(bool configured)
{
    if (configured == m_gatewayConfigured)
        return;
    m_gatewayConfigured = configured;
    refreshConnection();
}

void VantrelChatComposer::refreshConnection()
{
    if (!m_connectionRow)
        return;
    const bool ok = m_model.healthOK();
    const QColor color = ok   ? QColor(52, 199, 89)
        : m_gatewayConfigured ? QColor(255, 159, 10)
                              : ChatTheme::white(1, 0.35);
    const qreal dpr = devicePixelRatioF();
    QPixmap dot(QSize(10, 10) * dpr);
    dot.setDevicePixelRatio(dpr);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor glow = color;
        glow.setAlphaF(0.4f);
        painter.setBrush(glow);
        painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(2, 2, 6, 6));
    }
    m_connectionDot->setPixmap(dot);
    m_connectionText->setText(ok  ? QStringLiteral("Connected")
            : m_gatewayConfigured ? QStringLiteral("Connecting\u2026")
                                  : QStringLiteral("Gateway not configured: set one up in Settings \u203a General"));
    // The line sits on the standard chat's fixed dark background in both appearances.
    for (QLabel *label : { m_connectionText, m_connectionModel }) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ChatTheme::white(1, 0.55));
        label->setPalette(p);
    }
}

void VantrelChatComposer::pickFiles()
{
    if (!m_environment || !m_environment->chooseFiles)
        return;
    auto run = [](QPointer<VantrelChatComposer> self,
                   std::function<QCoro::Task<QList<QUrl>>(QWidget *)> choose) -> QCoro::Task<void> {
        const QList<QUrl> urls = co_await choose(self);
        if (self && !urls.isEmpty())
            self->m_model.addAttachments(urls);
    };
    runDetached(run(this, m_environment->chooseFiles), QStringLiteral("Composer: attach files"));
}

void VantrelChatComposer::takeScreenshot()
{
    if (!m_environment || !m_environment->takeScreenshot)
        return;
    auto run = [](QPointer<VantrelChatComposer> self,
                   std::function<QCoro::Task<std::optional<QByteArray>>()> capture) -> QCoro::Task<void> {
        const std::optional<QByteArray> data = co_await capture();
        if (self && data)
            self->m_model.addImageAttachment(*data, QStringLiteral("screenshot.png"), QStringLiteral("image/png"));
    };
    runDetached(run(this, m_environment->takeScreenshot), QStringLiteral("Composer: attach a screenshot"));
}

void VantrelChatComposer::pasteImageFromClipboard()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const ClipboardImage image = mime ? clipboardImageForCommand(*mime)
                                      : ClipboardImage { std::nullopt, QStringLiteral("No image found in clipboard") };
    if (!image.png) {
        m_model.setErrorText(image.error);
        return;
    }
    m_model.addImageAttachment(*image.png, QStringLiteral("pasted-image.png"), QStringLiteral("image/png"));
}

bool VantrelChatComposer::handleDrop(const QMimeData &mime)
{
    const DropContent content = dropContent(mime);
    if (m_panel) {
        // The panel takes files only, all in one call.
        if (content.files.isEmpty())
            return false;
        m_model.addAttachments(content.files);
        return true;
    }
    for (const QUrl &url : content.files)
        m_model.addAttachments({ url });
    if (content.files.isEmpty() && content.pngImage)
        m_model.addImageAttachment(*content.pngImage, QStringLiteral("dropped-image.png"), QStringLiteral("image/png"));
    return content.accepted() || canAcceptDrop(mime);
}

void VantrelChatComposer::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && canAcceptDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VantrelChatComposer::dropEvent(QDropEvent *event)
{
    if (event->mimeData() && handleDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VantrelChatComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_panel)
        return; // the panel gives the text area the keyboard itself
    // The text area takes the keyboard shortly after the composer shows.
    QTimer::singleShot(350, m_text, [text = QPointer<ChatComposerTextEdit>(m_text)] {
        if (text && text->isVisible())
            text->setFocus(Qt::OtherFocusReason);
    });
}

void VantrelChatComposer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_panel) {
        refreshSendButton();
        refreshConnection();
        setMicRecording(m_micRecording);
    }
}

void VantrelChatComposer::paintEvent(QPaintEvent *)
{
    if (m_panel)
        return; // the panel draws its own background
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int padding = m_style == ChatViewStyle::onboarding ? 5 : 6;
    // The entry box: from the top to below the editor (the connection line is outside it).
    QRectF box = QRectF(0, 0, width(), m_editor->geometry().bottom() + padding + 1);
    box.adjust(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    const qreal r = 18;
    if (m_style == ChatViewStyle::standard) {
        shape.moveTo(box.topLeft());
        shape.lineTo(box.topRight());
        shape.lineTo(box.right(), box.bottom() - r);
        shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
        shape.lineTo(box.left() + r, box.bottom());
        shape.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
        shape.closeSubpath();
    } else {
        shape.addRoundedRect(box, r, r);
    }
    ChatPaint::softShadow(painter, shape, QColor(0, 0, 0, 30), 6, QPointF(0, 3));
    painter.fillPath(shape, ChatColors::material(this));
    painter.setPen(QPen(ChatTheme::white(1, 0.12), 1));
    painter.drawPath(shape);
    // The editor: a rounded rectangle of the thin material.
    ChatPaint::roundedPanel(
        painter, QRectF(m_editor->geometry()), 14, ChatColors::material(this, true), ChatTheme::white(1, 0.12));
}

} // namespace vantrel
