#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"

#include "Vantrel/Chat/Widgets/ChatComposer.h"
#include "Vantrel/Chat/Widgets/ChatSessionsSheet.h"
#include "Vantrel/Chat/Widgets/VantrelChatView.h"
#include "Vantrel/Dictation/InlineSpeechRecognizer.h"
#include "Vantrel/MainWindow/ConversationShareLink.h"
#include "Vantrel/MainWindow/VantrelMainViewModel.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/HistoryGlyphs.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/MainWindow/Widgets/SharePickerMenu.h"

#include "Vantrel/Platform/UserFolders.h"
#include "Vantrel/Support/TextScale.h"
#include "VantrelKit/Identity/PrivateFiles.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const QString exportFileName = QStringLiteral("vantrel-chat-export.txt");

QToolButton *toolbarButton(const QString &symbol, const QString &text, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(MainWindowGlyphs::icon(symbol, 12, VantrelTheme::textMuted()));
    button->setIconSize(QSize(12, 12));
    button->setText(text);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(TextScale::pixels(12));
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, VantrelTheme::textMuted());
    button->setPalette(palette);
    return button;
}

} // namespace

VantrelConversationView::VantrelConversationView(VantrelMainViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("conversationToolbar"));
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(12, 6, 12, 6);
    bar->setSpacing(4);
    m_clear = toolbarButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Clear chat"),
        QStringLiteral("Start a fresh conversation"), toolbar);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model.newChat(); });
    bar->addWidget(m_clear);
    bar->addStretch(1);
    m_share = toolbarButton(
        QStringLiteral("link"), QStringLiteral("Share"), QStringLiteral("Generate a shareable link"), toolbar);
    m_share->setObjectName(QStringLiteral("shareButton"));
    bar->addWidget(m_share);
    m_shareLink = new ConversationShareLink(this);
    connect(m_share, &QToolButton::clicked, this, [this] {
        m_shareLink->share(m_model.chatViewModel().sessionKey(),
            VantrelMainViewModel::buildChatText(m_model.chatViewModel().messages()));
    });
    connect(m_shareLink, &ConversationShareLink::stateChanged, this, &VantrelConversationView::updateShareButton);
    connect(m_shareLink, &ConversationShareLink::fallbackRequested, this, &VantrelConversationView::shareChatAsText);
    connect(&model.chatViewModel(), &chat::VantrelChatViewModel::messagesChanged, this,
        &VantrelConversationView::updateShareButton);
    m_sessions = toolbarButton(
        QStringLiteral("list.bullet"), QStringLiteral("Sessions"), QStringLiteral("Show the chat's sessions"), toolbar);
    bar->addWidget(m_sessions);
    m_export = toolbarButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"),
        QStringLiteral("Export conversation as text"), toolbar);
    connect(m_export, &QToolButton::clicked, this, &VantrelConversationView::exportChatAsText);
    bar->addWidget(m_export);
    layout->addWidget(toolbar);

    VantrelChatViewOptions options;
    options.userAccent = VantrelTheme::accent();
    options.onMicTap = [this] { toggleChatMic(); };
    m_chat = new VantrelChatView(model.chatViewModel(), std::move(options), this);
    layout->addWidget(m_chat, 1);
    const auto followConfiguration = [this] {
        if (VantrelChatComposer *composer = m_chat->composer())
            composer->setGatewayConfigured(m_model.gatewayConfigured());
    };
    connect(&model, &VantrelMainViewModel::gatewayConfiguredChanged, this, followConfiguration);
    followConfiguration();
    connect(m_sessions, &QToolButton::clicked, this, &VantrelConversationView::showSessions);
    updateShareButton();
}

VantrelConversationView::~VantrelConversationView()
{
    // The engine must not call back into a view that is gone.
    if (m_micRecording) {
        if (InlineSpeechRecognizer *engine = SharedInstance<InlineSpeechRecognizer>::current())
            engine->stop();
    }
}

SharePickerMenu *VantrelConversationView::sharePicker() const
{
    return m_sharePicker;
}

void VantrelConversationView::updateShareButton()
{
    m_share->setVisible(!m_model.chatViewModel().messages().isEmpty());
    const bool copied = m_shareLink->showShareConfirmation();
    const QColor color = copied ? VantrelTheme::success() : VantrelTheme::textMuted();
    m_share->setIcon(HistoryGlyphs::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("link"), 12, color));
    m_share->setText(copied ? QStringLiteral("Link copied!") : QStringLiteral("Share"));
    QPalette palette = m_share->palette();
    palette.setColor(QPalette::ButtonText, color);
    m_share->setPalette(palette);
}

void VantrelConversationView::shareChatAsText(const QString &text)
{
    const std::optional<QPoint> anchor = SharePickerMenu::contentBottomTrailing(this);
    if (text.isEmpty() || !anchor)
        return;
    if (m_sharePicker)
        m_sharePicker->close();
    auto *menu = new SharePickerMenu(text, QStringLiteral("vantrel-chat-export.txt"), this);
    m_sharePicker = menu;
    menu->popupAt(*anchor, true);
}

void VantrelConversationView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

void VantrelConversationView::exportChatAsText()
{
    if (VantrelMainViewModel::buildChatText(m_model.chatViewModel().messages()).isEmpty())
        return;
    if (m_exportDialog) {
        m_exportDialog->raise();
        return;
    }
    const QString folder = UserFolders::documentsOrHome();
    auto *dialog = new QFileDialog(window(), QStringLiteral("Export Conversation"),
        QDir(folder).filePath(exportFileName), QStringLiteral("Text files (*.txt)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setPalette(VantrelTheme::palette());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            saveExport(path);
    });
    m_exportDialog = dialog;
    dialog->open();
}

bool VantrelConversationView::saveExport(const QString &path)
{
    const QString text = VantrelMainViewModel::buildChatText(m_model.chatViewModel().messages());
    const std::optional<QString> error = writeTextFile(path, text);
    if (!error)
        return true;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export failed"),
        QStringLiteral("The conversation could not be saved."), QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(Qt::convertFromPlainText(QStringLiteral("%1\n\n%2").arg(path, *error)));
    box->setPalette(VantrelTheme::palette());
    box->setWindowModality(Qt::WindowModal);
    m_errorBox = box;
    box->open();
    return false;
}

std::optional<QString> VantrelConversationView::writeTextFile(const QString &path, const QString &text)
{
    // A file the user replaces keeps the mode they gave it; a link they chose stays a link.
    return PrivateFiles::replaceFile(
        path, text.toUtf8(), PrivateFiles::existingModeOr(path, 0644), PrivateFiles::Links::follow);
}

ChatSessionsSheet *VantrelConversationView::sessionsSheet() const
{
    return m_sessionsSheet;
}

void VantrelConversationView::showSessions()
{
    if (m_sessionsSheet) {
        m_sessionsSheet->raise();
        return;
    }
    auto *sheet = new ChatSessionsSheet(m_model.chatViewModel(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setPalette(VantrelTheme::palette());
    m_sessionsSheet = sheet;
    sheet->open();
}

void VantrelConversationView::toggleChatMic()
{
    InlineSpeechRecognizer *engine = SharedInstance<InlineSpeechRecognizer>::current();
    if (!engine)
        return;
    if (m_micRecording) {
        // The flag is cleared by the engine's activity report.
        engine->stop();
        return;
    }
    QPointer<VantrelConversationView> self(this);
    QPointer<InlineSpeechRecognizer> dictation(engine);
    engine->start(
        [self](const QString &transcript) {
            if (self)
                self->m_model.chatViewModel().setInput(transcript);
        },
        [self, dictation](bool active) {
            if (!self)
                return;
            self->setMicRecording(active, active && dictation ? dictation->language() : QString());
            // A start that could not listen says why in the chat's notices.
            if (!active && dictation && !dictation->problem().isEmpty())
                self->m_model.chatViewModel().setErrorText(dictation->problem());
        });
}

void VantrelConversationView::setMicRecording(bool recording, const QString &language)
{
    m_micRecording = recording;
    m_chat->setMicRecording(recording, language);
}

} // namespace vantrel
