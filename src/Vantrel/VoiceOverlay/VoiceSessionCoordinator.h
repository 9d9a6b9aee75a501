#pragma once
// The one voice session of the app: the spoken command on its way from the microphone to the
// agent. Voice wake (after a trigger) or push-to-talk opens it, feeds it partial transcripts,
// then a final text; it ends by being sent or dismissed. Sending puts the final text into the
// chat panel's composer, anchored under the top centre of the main screen, and the panel sends
// it 0.6 s later, so the message arrives in the normal chat.
//
// Every session has a fresh token; a call carrying any other token (a late recognition
// callback, an earlier session's timer, an overlay action of a replaced session) is ignored.
// Every change is mirrored into the transcript overlay, which reports the user's sends and the
// end of its fade back here. Main thread only.

#include "Vantrel/VoiceOverlay/VoiceWakeOverlayController.h"

#include "VantrelKit/Logging/Logger.h"

#include <QObject>
#include <QRect>
#include <QUuid>

#include <functional>
#include <optional>

namespace vantrel {

class VoiceSessionCoordinator : public QObject
{
    Q_OBJECT
public:
    enum class Source { wakeWord, pushToTalk };
    using AnchorProvider = std::function<std::optional<QRect>()>;

    struct Session
    {
        QUuid token;
        Source source = Source::wakeWord;
        QString text;
        std::optional<VoiceOverlayText> attributed;
        bool isFinal = false;
        VoiceWakeChime sendChime = VoiceWakeChime::none();
        std::optional<double> autoSendDelay;
    };

    struct Snapshot
    {
        std::optional<QUuid> token;
        QString text;
        bool visible = false;
    };

    struct Dependencies
    {
        // The chat panel: shows the main session and sends the message after the delay.
        std::function<void(const QString &message, double autoSendAfter, AnchorProvider anchor)> showPanelWithMessage;
        // Brings voice wake in line with the current settings.
        std::function<void()> refreshRuntime;
        // The main screen's frame; none without a screen.
        std::function<std::optional<QRect>()> screenFrame;
    };
    // The primary screen; the panel and the runtime are wired by the composition root.
    static Dependencies live();

    static constexpr double panelAutoSendDelay = 0.6;

    VoiceSessionCoordinator(VoiceWakeOverlayController &overlay, Dependencies dependencies, QObject *parent = nullptr);
    ~VoiceSessionCoordinator() override;

    static VoiceSessionCoordinator *current();

    const std::optional<Session> &session() const { return m_session; }
    VoiceWakeOverlayController &overlay() const { return m_overlay; }

    Snapshot snapshot() const;
    QUuid startSession(
        Source source, const QString &text, const std::optional<VoiceOverlayText> &attributed, bool forwardEnabled);
    void updatePartial(const QUuid &token, const QString &text, const std::optional<VoiceOverlayText> &attributed);
    void finalize(
        const QUuid &token, const QString &text, const VoiceWakeChime &sendChime, std::optional<double> autoSendAfter);
    // The user's edit of the transcript in the overlay: it is what a send sends.
    void userEdited(const QUuid &token, const QString &text);
    void sendNow(const QUuid &token, const QString &reason);
    void dismiss(const QUuid &token, VoiceWakeOverlayController::DismissReason reason,
        VoiceWakeOverlayController::SendOutcome outcome);
    void overlayDidDismiss(const std::optional<QUuid> &token);
    void updateLevel(const QUuid &token, double level);

    // The 20 × 22 box centred at the very top of `screen`; none without a screen.
    static std::optional<QRect> anchorRect(const std::optional<QRect> &screen);

Q_SIGNALS:
    void sessionChanged();

private:
    bool matches(const QUuid &token) const { return m_session && m_session->token == token; }

    VoiceWakeOverlayController &m_overlay;
    Dependencies m_deps;
    Logger m_logger;
    std::optional<Session> m_session;
};

} // namespace vantrel
