#pragma once
// The entry screen of the main window's chat tab while a conversation is fresh: a greeting by
// first name, a composer card (pending attachments, text, model picker, attach and send), four
// quick-action cards and a status line, over the animated grid. Everything sent from here
// leaves as one text through `onQuickAction`; the view never talks to the gateway. Files come
// in through the attach button or by dropping them anywhere on the view.

#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QDateTime>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>

class QFileDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace vantrel {

class HomeAttachmentChip;
class VantrelGridPattern;

class VantrelHomeView : public QWidget
{
    Q_OBJECT
public:
    VantrelHomeView(chat::VantrelChatViewModel &viewModel, std::function<void(const QString &)> onQuickAction,
        QWidget *parent = nullptr);
    ~VantrelHomeView() override;

    // Adds what a drop carries to the chat's pending attachments: each local file once; else
    // PNG image data as "dropped-image.png". Always accepts the drop.
    static bool handleDrop(const QMimeData *mime, chat::VantrelChatViewModel &viewModel);
    void sendInput();
    void openFilePicker();

    QString greeting() const;
    QString resolvedName() const { return m_resolvedName; }
    QString activeModelLabel() const;
    bool isDropTargeted() const { return m_dropTargeted; }
    // Tests fix the time of day.
    void setClock(std::function<QDateTime()> now);

    QLabel *greetingLabel() const { return m_greeting; }
    QPlainTextEdit *textArea() const { return m_text; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *attachButton() const { return m_attach; }
    QToolButton *modelButton() const { return m_model; }
    QList<QToolButton *> quickActionCards() const { return m_cards; }
    QList<HomeAttachmentChip *> attachmentChips() const;
    QString statusText() const;
    // No gateway is set up ("Configure later"): the status line says so, with a link to where one
    // is set up, instead of "Connecting…".
    void setGatewayConfigured(bool configured);
    QLabel *configureLink() const { return m_configureLink; }
    QWidget *dropOverlay() const { return m_overlay; }
    VantrelGridPattern *gridPattern() const { return m_grid; }
    QWidget *composerCard() const { return m_card; }
    QFileDialog *filePicker() const;

Q_SIGNALS:
    // The link to the gateway's settings was clicked.
    void configureGatewayRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *makeComposer();
    QWidget *makeQuickActions();
    QWidget *makeStatusBar();
    void loadDisplayName();
    void refreshGreeting();
    void refreshModel();
    void refreshAttachments();
    void refreshHealth();
    void refreshSend();
    void setDropTargeted(bool targeted);
    void textChanged();
    // What the cards hide of the grid behind them, in the view's coordinates.
    QRegion coveredByCards();

    chat::VantrelChatViewModel &m_viewModel;
    std::function<void(const QString &)> m_onQuickAction;
    std::function<QDateTime()> m_now;
    QString m_resolvedName;
    QString m_lastText;
    bool m_dropTargeted = false;
    bool m_applyingText = false;

    VantrelGridPattern *m_grid = nullptr;
    QLabel *m_greeting = nullptr;
    QWidget *m_card = nullptr;
    QScrollArea *m_attachmentsArea = nullptr;
    QWidget *m_attachmentsRow = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QToolButton *m_model = nullptr;
    QToolButton *m_attach = nullptr;
    QToolButton *m_send = nullptr;
    QList<QToolButton *> m_cards;
    QWidget *m_statusDot = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_statusModel = nullptr;
    QLabel *m_configureLink = nullptr;
    bool m_gatewayConfigured = true;
    QWidget *m_overlay = nullptr;
    QVariantAnimation *m_overlayFade = nullptr;
    QPointer<QFileDialog> m_picker;
    QList<QRect> m_coveringBoxes;
    QRegion m_covered;
};

} // namespace vantrel
