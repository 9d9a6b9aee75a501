// The chat panel's form of the composer: a separator line, the text, and a row with the attach
// button, the model menu, the character count, the microphone and the send button (a spinner
// while sending); the strip of pending attachments sits above. Fonts, colours and symbols are
// the panel's own, handed down in `ChatComposerPanelLook`.

#include "Vantrel/Chat/Widgets/ChatComposer.h"

#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

// A flat icon button: no frame, a pointing hand, a tinted glyph.
QToolButton *panelIconButton(const ChatComposerPanelLook &look, const QString &symbol, int glyphSize,
    const QColor &color, const QString &toolTip, QWidget *parent, int frameSize = 0)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(look.icon(symbol, glyphSize, color));
    button->setIconSize(QSize(glyphSize, glyphSize));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip.isEmpty() ? symbol : toolTip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    if (frameSize > 0)
        button->setFixedSize(frameSize, frameSize);
    return button;
}

// The 1-pixel line above the text.
class PanelSeparator : public QWidget
{
public:
    PanelSeparator(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

// One pending attachment: its preview or a document symbol with the name, and a remove button.
class PanelAttachmentTile : public QWidget
{
public:
    PanelAttachmentTile(const chat::VantrelPendingAttachment &attachment, const ChatComposerPanelLook &look,
        std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
        , m_preview(attachment.preview)
        , m_fill(look.tileFill)
    {
        setFixedSize(62, 62);
        setToolTip(attachment.fileName);
        if (!m_preview) {
            auto *icon = new QLabel(this);
            icon->setPixmap(look.pixmap(QStringLiteral("doc.fill"), 18, look.secondaryText));
            icon->setAlignment(Qt::AlignCenter);
            icon->setGeometry(0, 12, 56, 22);
            auto *name = new QLabel(this);
            name->setTextFormat(Qt::PlainText);
            name->setFont(look.tileNameFont);
            name->setAlignment(Qt::AlignCenter);
            name->setText(QFontMetrics(name->font()).elidedText(attachment.fileName, Qt::ElideMiddle, 52));
            QPalette p = name->palette();
            p.setColor(QPalette::WindowText, look.secondaryText);
            name->setPalette(p);
            // Taller where a larger desktop font needs it; the tile below the name has room.
            name->setGeometry(2, 36, 52, std::max(14, name->fontMetrics().height()));
        }
        auto *remove = panelIconButton(
            look, QStringLiteral("xmark"), 9, Qt::white, QStringLiteral("Remove attachment"), this, 16);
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
            painter.fillPath(clip, m_fill);
        }
    }

private:
    std::optional<QImage> m_preview;
    QColor m_fill;
};

} // namespace

VantrelChatComposer::VantrelChatComposer(
    chat::VantrelChatViewModel &model, ChatComposerPanelLook look, std::function<void()> onMicTap, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_style(ChatViewStyle::panel)
    , m_onMicTap(std::move(onMicTap))
    , m_environment(nullptr)
    , m_panel(std::move(look))
{
    buildPanel();

    connect(m_text, &ChatComposerTextEdit::sendRequested, this, [this] {
        if (m_panel->send)
            m_panel->send();
    });
    connect(m_text, &ChatComposerTextEdit::imagePasted, this,
        [this](const QByteArray &data, const QString &fileName, const QString &mimeType) {
            m_model.addImageAttachment(data, fileName, mimeType);
        });
    connect(m_text, &ChatComposerTextEdit::pastedFilesTooLarge, this, [this](const QStringList &names) {
        m_model.setErrorText(QStringLiteral("Attachment ") + names.first() + QStringLiteral(" exceeds 10 MB limit"));
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_writingView)
            return;
        m_model.setInput(m_sync.viewEdited(m_text->toPlainText()));
    });
    connect(&m_model, &chat::VantrelChatViewModel::inputChanged, this, [this] {
        syncInputFromModel();
        refreshPanelSend();
    });
    connect(&m_model, &chat::VantrelChatViewModel::isSendingChanged, this, &VantrelChatComposer::refreshPanelSend);
    connect(&m_model, &chat::VantrelChatViewModel::attachmentsChanged, this, [this] {
        refreshPanelAttachments();
        refreshPanelSend();
    });
    connect(
        &m_model, &chat::VantrelChatViewModel::modelChoicesChanged, this, &VantrelChatComposer::refreshPanelModelMenu);
    connect(&m_model, &chat::VantrelChatViewModel::modelSelectionIDChanged, this,
        &VantrelChatComposer::refreshPanelModelMenu);

    syncInputFromModel();
    refreshPanelAttachments();
    refreshPanelModelMenu();
    refreshPanelSend();
}

void VantrelChatComposer::buildPanel()
{
    const ChatComposerPanelLook &look = *m_panel;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_stripScroll = new QScrollArea(this);
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setWidgetResizable(true);
    // The panel draws its own background.
    ChatPaint::clearBackground(m_stripScroll);
    m_strip = new QWidget();
    m_strip->setAutoFillBackground(false);
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(14, 8, 14, 8);
    m_stripLayout->setSpacing(8);
    m_stripScroll->setWidget(m_strip);
    m_stripScroll->setFixedHeight(62 + 16);
    m_stripScroll->hide();
    outer->addWidget(m_stripScroll);

    outer->addWidget(new PanelSeparator(look.separator, this));
    auto *inner = new QVBoxLayout();
    inner->setContentsMargins(14, 10, 14, 10);
    inner->setSpacing(8);

    m_text = new ChatComposerTextEdit(this);
    m_text->setPlaceholderText(QStringLiteral("Message Vantrel\u2026"));
    // Qt gives a reader a line edit's placeholder, not a text area's.
    m_text->setAccessibleDescription(m_text->placeholderText());
    m_text->setFont(look.textFont);
    m_text->document()->setDocumentMargin(0);
    m_text->setContentsMargins(4, 0, 4, 0);
    QPalette tp = m_text->palette();
    tp.setColor(QPalette::Base, Qt::transparent);
    tp.setColor(QPalette::Text, look.primaryText);
    tp.setColor(QPalette::PlaceholderText, look.tertiaryText);
    tp.setColor(QPalette::Window, Qt::transparent);
    m_text->setPalette(tp);
    m_text->viewport()->setPalette(tp);
    m_text->setLineFit(4, 4);
    inner->addWidget(m_text);

    auto *row = new QHBoxLayout();
    row->setSpacing(16);
    m_attach = panelIconButton(
        look, QStringLiteral("plus.circle"), 16, look.secondaryText, QStringLiteral("Attach files"), this);
    connect(m_attach, &QToolButton::clicked, this, [this] {
        if (m_panel->attach)
            m_panel->attach();
    });
    row->addWidget(m_attach);

    m_modelPill = new QToolButton(this);
    m_modelPill->setAutoRaise(true);
    m_modelPill->setCursor(Qt::PointingHandCursor);
    m_modelPill->setPopupMode(QToolButton::InstantPopup);
    m_modelPill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_modelPill->setIcon(look.icon(QStringLiteral("sparkles"), 10, look.accent));
    m_modelPill->setIconSize(QSize(10, 10));
    m_modelPill->setFont(look.modelFont);
    m_modelPill->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; color: %1; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(look.secondaryText.name()));
    m_modelMenu = new QMenu(m_modelPill);
    m_modelPill->setMenu(m_modelMenu);
    row->addWidget(m_modelPill);
    row->addStretch(1);

    m_count = new QLabel(this);
    m_count->setFont(look.countFont);
    QPalette cp = m_count->palette();
    cp.setColor(QPalette::WindowText, look.tertiaryText);
    m_count->setPalette(cp);
    m_count->hide();
    row->addWidget(m_count);

    m_panelMic
        = panelIconButton(look, QStringLiteral("mic"), 16, look.secondaryText, QStringLiteral("Dictate"), this, 22);
    connect(m_panelMic, &QToolButton::clicked, this, [this] {
        if (m_onMicTap)
            m_onMicTap();
    });
    m_panelMic->setVisible(bool(m_onMicTap));
    row->addWidget(m_panelMic);

    m_panelSend = panelIconButton(
        look, QStringLiteral("arrow.up.circle.fill"), 22, look.accent, QStringLiteral("Send"), this, 22);
    connect(m_panelSend, &QToolButton::clicked, this, [this] {
        if (m_panel->send)
            m_panel->send();
    });
    row->addWidget(m_panelSend);
    m_spinner = new BusySpinner(22, this);
    m_spinner->setColor(look.secondaryText);
    m_spinner->hide();
    row->addWidget(m_spinner);
    inner->addLayout(row);
    outer->addLayout(inner);
}

void VantrelChatComposer::refreshPanelSend()
{
    const ChatComposerPanelLook &look = *m_panel;
    const bool sending = m_model.isSending();
    const bool can = ChatComposerSupport::canSend(m_model.input(), int(m_model.attachments().size()));
    m_panelSend->setVisible(!sending);
    m_spinner->setVisible(sending);
    m_panelSend->setEnabled(can);
    QColor off = look.secondaryText;
    off.setAlphaF(0.4f);
    m_panelSend->setIcon(look.icon(QStringLiteral("arrow.up.circle.fill"), 22, can ? look.accent : off));
    const auto count = ChatComposerSupport::shownCharacterCount(m_model.input());
    m_count->setVisible(count.has_value());
    if (count)
        m_count->setText(QString::number(*count));
}

void VantrelChatComposer::refreshPanelModelMenu()
{
    const auto &choices = m_model.modelChoices();
    const QString selection = m_model.modelSelectionID();
    m_modelPill->setText(ChatComposerSupport::activeModelLabel(choices, selection));
    m_modelMenu->clear();
    for (const chat::VantrelChatModelChoice &choice : choices) {
        QAction *action = m_modelMenu->addAction(choice.displayLabel());
        const QString id = choice.selectionID();
        if (id == selection)
            action->setIcon(m_panel->icon(QStringLiteral("checkmark"), 12, m_panel->primaryText));
        connect(action, &QAction::triggered, this, [this, id] { m_model.selectModel(id); });
    }
}

void VantrelChatComposer::refreshPanelAttachments()
{
    while (QLayoutItem *item = m_stripLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto &attachments = m_model.attachments();
    for (const chat::VantrelPendingAttachment &attachment : attachments) {
        const QUuid id = attachment.id;
        m_stripLayout->addWidget(new PanelAttachmentTile(
            attachment, *m_panel, [this, id] { m_model.removeAttachment(id); }, m_strip));
    }
    m_stripLayout->addStretch(1);
    m_stripScroll->setVisible(!attachments.isEmpty());
}

void VantrelChatComposer::setPanelMicRecording(bool recording, const QString &language, const QString &problem)
{
    const ChatComposerPanelLook &look = *m_panel;
    m_panelMic->setIcon(look.icon(recording ? QStringLiteral("mic.fill") : QStringLiteral("mic"), 16,
        recording ? look.accent : look.secondaryText));
    // The panel has no error line: the button says what the dictation listens in, or why it
    // could not.
    if (recording)
        m_panelMic->setToolTip(language.isEmpty() ? QStringLiteral("Stop dictation")
                                                  : QStringLiteral("Stop dictation (listening in %1)").arg(language));
    else
        m_panelMic->setToolTip(problem.isEmpty() ? QStringLiteral("Dictate") : problem);
    if (!recording && !problem.isEmpty() && m_panelMic->isVisible())
        QToolTip::showText(m_panelMic->mapToGlobal(QPoint(0, m_panelMic->height())), problem, m_panelMic);
}

} // namespace vantrel
