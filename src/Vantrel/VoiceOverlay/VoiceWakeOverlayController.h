#pragma once
// The state of the floating voice transcript panel: what it shows for the one active voice
// session, which session that is, whether the transcript is still being captured, final,
// edited or sent, when it is sent by itself, and how the panel goes away.
//
// Every session has a token; guarded calls carrying another token (late recognition results,
// timers of ended sessions) are dropped with one info line. A call without a token acts on the
// active session. The panel itself is a VoiceWakeOverlayPanel made by the views on the first
// present; a controller made without a panel factory is model-only (no window, dismissals end
// at once). Main thread only; every wait (auto-send, the send tick, level throttling) runs on
// the injected clock. Transcripts are private: log lines carry only their lengths.

#include "Vantrel/VoiceOverlay/VoiceWakeOverlayPanel.h"
#include "Vantrel/VoiceWake/VoiceOverlayText.h"
#include "Vantrel/VoiceWake/VoiceWakeClock.h"

#include "Vantrel/State/VoiceWakeChime.h"

#include "VantrelKit/Logging/Logger.h"

#include <QFont>
#include <QObject>
#include <QRect>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class VoiceSessionCoordinator;

class VoiceWakeOverlayController : public QObject
{
    Q_OBJECT
public:
    enum class Source { wakeWord, pushToTalk };
    // `explicitDismiss` is the caller's or the user's choice; `empty`: nothing to send.
    enum class DismissReason { explicitDismiss, empty };
    enum class SendOutcome { sent, empty };
    enum class GuardOutcome { accept, dropMismatch, dropNoActive };

    struct Model
    {
        QString text; // what is sent
        bool isFinal = false;
        bool isVisible = false;
        bool forwardEnabled = false;
        bool isSending = false;
        VoiceOverlayText attributed; // what is shown and measured
        bool isOverflowing = false;
        bool isEditing = false;
        double level = 0; // 0..1
    };

    struct Dependencies
    {
        std::shared_ptr<VoiceWakeClock> clock;
        // The main screen's area without panels and docks (Qt's available geometry); none
        // without a screen.
        std::function<std::optional<QRect>()> visibleFrame;
        std::function<void(const VoiceWakeChime &, const QString &reason)> playChime;
        std::function<void()> earsOn; // the status icon's listening look, no time limit
        std::function<void()> earsOff;
        std::function<void()> blink; // the status icon blinks: nothing was sent
        std::function<void()> celebrate; // the status icon celebrates a send
    };
    // The system clock, the primary screen, the chime player and the app state.
    static Dependencies live();
    using PanelFactory = std::function<std::unique_ptr<VoiceWakeOverlayPanel>(VoiceWakeOverlayController &)>;

    static constexpr int width = 360;
    static constexpr int padding = 10;
    static constexpr int buttonWidth = 36;
    static constexpr int spacing = 8;
    static constexpr int verticalPadding = 8;
    static constexpr int maxHeight = 400;
    static constexpr int minHeight = 48;
    static constexpr int closeOverflow = 10;
    static constexpr double levelUpdateInterval = 1.0 / 12.0;
    static constexpr double sendTickDelay = 0.28;
    // The width transcripts wrap at: the card less its paddings, the button and the text's insets.
    static constexpr int measureWidth = width - 2 * padding - spacing - buttonWidth - 2 * 2;
    static constexpr int panelWidth = width + 2 * closeOverflow;

    // Without a panel factory the controller is model-only.
    explicit VoiceWakeOverlayController(
        Dependencies dependencies, PanelFactory panelFactory = {}, QObject *parent = nullptr);
    ~VoiceWakeOverlayController() override;

    static VoiceWakeOverlayController *current();

    void setCoordinator(VoiceSessionCoordinator *coordinator) { m_coordinator = coordinator; }

    bool enableUI() const { return bool(m_panelFactory); }
    const Model &model() const { return m_model; }
    std::optional<QUuid> activeToken() const { return m_activeToken; }
    std::optional<Source> activeSource() const { return m_activeSource; }
    std::optional<QUuid> autoSendToken() const { return m_autoSendToken; }
    bool isAutoSendPending() const { return m_autoSendTimer != 0; }
    VoiceWakeOverlayPanel *panel() const { return m_panel.get(); }

    QUuid startSession(const QUuid &token, Source source, const QString &transcript,
        const std::optional<VoiceOverlayText> &attributed, bool forwardEnabled, bool isFinal);
    void updatePartial(
        const QUuid &token, const QString &transcript, const std::optional<VoiceOverlayText> &attributed);
    void presentFinal(const QUuid &token, const QString &transcript, std::optional<double> autoSendAfter,
        const VoiceWakeChime &sendChime, const std::optional<VoiceOverlayText> &attributed);
    void scheduleAutoSend(const QUuid &token, double after);
    void beginSendUI(const QUuid &token, const VoiceWakeChime &sendChime);
    void dismiss(const std::optional<QUuid> &token, DismissReason reason, SendOutcome outcome);
    void updateLevel(const QUuid &token, double level);
    void requestSend(const std::optional<QUuid> &token, const QString &reason);
    void userBeganEditing();
    void cancelEditingAndDismiss();
    void updateText(const QString &text);
    // The view's report that editing ended.
    void setEditingEnded();

    // Card height for the current transcript (48..400); sets `isOverflowing`.
    int measuredHeight();
    // Where the panel belongs now: flush with the top-right corner of the visible frame.
    QRect targetFrame();
    void updateWindowFrame();

    static VoiceOverlayText makeAttributed(const QString &text) { return VoiceOverlayText::plain(text); }
    static GuardOutcome evaluateToken(const std::optional<QUuid> &active, const std::optional<QUuid> &incoming);
    static QFont transcriptFont();
    // The text's laid-out height at the measuring width, in pixels.
    static double layoutHeight(const QString &text);
    static QString tokenText(const std::optional<QUuid> &token);
    static QString name(Source source);
    static QString name(DismissReason reason);
    static QString name(SendOutcome outcome);

Q_SIGNALS:
    // Any write to the model, the active session or its source.
    void modelChanged();

private:
    bool guardToken(const std::optional<QUuid> &token, const QString &context);
    void cancelAutoSend();
    void present();
    void finishDismiss(SendOutcome outcome, std::optional<QUuid> dismissed);
    void changed() { Q_EMIT modelChanged(); }

    Dependencies m_deps;
    PanelFactory m_panelFactory;
    Logger m_logger;
    VoiceSessionCoordinator *m_coordinator = nullptr;
    std::unique_ptr<VoiceWakeOverlayPanel> m_panel;
    Model m_model;
    VoiceWakeClock::TimerId m_autoSendTimer = 0;
    std::optional<QUuid> m_autoSendToken;
    std::optional<QUuid> m_activeToken;
    std::optional<Source> m_activeSource;
    double m_lastLevelUpdate = 0;
    // The session whose dismissal fade runs, and how it ends.
    std::optional<QUuid> m_fadingToken;
    SendOutcome m_fadingOutcome = SendOutcome::empty;
};

} // namespace vantrel
