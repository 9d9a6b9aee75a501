#include "VoiceWakeOverlayController.h"

#include "VoiceSessionCoordinator.h"

#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/VoiceWake/VoiceWakeChimePlayer.h"
#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Text/GraphemeText.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString seconds(std::optional<double> value)
{
    return QString::number(value.value_or(-1.0), 'f', 1);
}

qsizetype chars(const QString &text)
{
    return GraphemeText::count(text);
}

QString chimeDescription(const VoiceWakeChime &chime)
{
    switch (chime.kind) {
    case VoiceWakeChime::Kind::none:
        return QStringLiteral("none");
    case VoiceWakeChime::Kind::system:
        return QStringLiteral("system(name: ") + chime.name + QLatin1Char(')');
    case VoiceWakeChime::Kind::custom:
        return QStringLiteral("custom(displayName: ") + chime.displayName + QLatin1Char(')');
    }
    return {};
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

VoiceWakeOverlayController::Dependencies VoiceWakeOverlayController::live()
{
    Dependencies deps;
    deps.clock = VoiceWakeClock::system();
    deps.visibleFrame = []() -> std::optional<QRect> {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            return screen->availableGeometry();
        return std::nullopt;
    };
    deps.playChime
        = [](const VoiceWakeChime &chime, const QString &reason) { VoiceWakeChimePlayer::play(chime, reason); };
    deps.earsOn = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->triggerVoiceEars();
    };
    deps.earsOff = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->stopVoiceEars();
    };
    deps.blink = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->setBlinkTick(state->blinkTick() + 1);
    };
    deps.celebrate = [] {
        if (auto *state = SharedInstance<AppState>::current())
            state->setSendCelebrationTick(state->sendCelebrationTick() + 1);
    };
    return deps;
}

VoiceWakeOverlayController::VoiceWakeOverlayController(
    Dependencies dependencies, PanelFactory panelFactory, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_panelFactory(std::move(panelFactory))
    , m_logger(Logger::make(QStringLiteral("voicewake.overlay")))
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
}

VoiceWakeOverlayController::~VoiceWakeOverlayController()
{
    cancelAutoSend();
    m_panel.reset();
}

VoiceWakeOverlayController *VoiceWakeOverlayController::current()
{
    return SharedInstance<VoiceWakeOverlayController>::current();
}

QString VoiceWakeOverlayController::tokenText(const std::optional<QUuid> &token)
{
    return token ? token->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil");
}

QString VoiceWakeOverlayController::name(Source source)
{
    return source == Source::wakeWord ? QStringLiteral("wakeWord") : QStringLiteral("pushToTalk");
}

QString VoiceWakeOverlayController::name(DismissReason reason)
{
    return reason == DismissReason::empty ? QStringLiteral("empty") : QStringLiteral("explicit");
}

QString VoiceWakeOverlayController::name(SendOutcome outcome)
{
    return outcome == SendOutcome::sent ? QStringLiteral("sent") : QStringLiteral("empty");
}

VoiceWakeOverlayController::GuardOutcome VoiceWakeOverlayController::evaluateToken(
    const std::optional<QUuid> &active, const std::optional<QUuid> &incoming)
{
    if (!active)
        return GuardOutcome::dropNoActive;
    if (!incoming || *incoming == *active)
        return GuardOutcome::accept;
    return GuardOutcome::dropMismatch;
}

bool VoiceWakeOverlayController::guardToken(const std::optional<QUuid> &token, const QString &context)
{
    switch (evaluateToken(m_activeToken, token)) {
    case GuardOutcome::accept:
        return true;
    case GuardOutcome::dropMismatch:
        m_logger.info(QStringLiteral("overlay drop ") + context + QStringLiteral(" token_mismatch active=")
            + tokenText(m_activeToken) + QStringLiteral(" got=") + tokenText(token));
        return false;
    case GuardOutcome::dropNoActive:
        m_logger.info(QStringLiteral("overlay drop ") + context + QStringLiteral(" no_active"));
        return false;
    }
    return false;
}

void VoiceWakeOverlayController::cancelAutoSend()
{
    if (m_autoSendTimer)
        m_deps.clock->cancel(m_autoSendTimer);
    m_autoSendTimer = 0;
}

QUuid VoiceWakeOverlayController::startSession(const QUuid &token, Source source, const QString &transcript,
    const std::optional<VoiceOverlayText> &attributed, bool forwardEnabled, bool isFinal)
{
    m_logger.info(QStringLiteral("overlay session_start source=") + name(source) + QStringLiteral(" len=")
        + QString::number(chars(transcript)));
    m_activeToken = token;
    m_activeSource = source;
    cancelAutoSend();
    m_autoSendToken.reset();
    m_model.text = transcript;
    m_model.isFinal = isFinal;
    m_model.forwardEnabled = forwardEnabled;
    m_model.isSending = false;
    m_model.isEditing = false;
    m_model.attributed = attributed.value_or(makeAttributed(transcript));
    m_model.level = 0;
    m_lastLevelUpdate = 0;
    changed();
    // Presenting moves the panel to the frame the new text needs.
    present();
    return token;
}

void VoiceWakeOverlayController::updatePartial(
    const QUuid &token, const QString &transcript, const std::optional<VoiceOverlayText> &attributed)
{
    if (!guardToken(token, QStringLiteral("partial")))
        return;
    // Once a transcript is final, late partial results never replace it.
    if (m_model.isFinal)
        return;
    m_logger.info(QStringLiteral("overlay partial token=") + tokenText(token) + QStringLiteral(" len=")
        + QString::number(chars(transcript)));
    cancelAutoSend();
    m_autoSendToken.reset();
    m_model.text = transcript;
    m_model.isFinal = false;
    m_model.forwardEnabled = false;
    m_model.isSending = false;
    m_model.isEditing = false;
    m_model.attributed = attributed.value_or(makeAttributed(transcript));
    m_model.level = 0;
    changed();
    // Presenting moves the panel to the frame the new text needs.
    present();
}

void VoiceWakeOverlayController::presentFinal(const QUuid &token, const QString &transcript,
    std::optional<double> autoSendAfter, const VoiceWakeChime &sendChime,
    const std::optional<VoiceOverlayText> &attributed)
{
    Q_UNUSED(sendChime) // the send chime sounds when the send look begins
    if (!guardToken(token, QStringLiteral("final")))
        return;
    const bool forward = !isBlank(transcript);
    m_logger.info(QStringLiteral("overlay presentFinal token=") + tokenText(token) + QStringLiteral(" len=")
        + QString::number(chars(transcript)) + QStringLiteral(" autoSendAfter=") + seconds(autoSendAfter)
        + QStringLiteral(" forwardEnabled=") + flag(forward));
    cancelAutoSend();
    m_autoSendToken = token;
    m_model.text = transcript;
    m_model.isFinal = true;
    m_model.forwardEnabled = forward;
    m_model.isSending = false;
    m_model.isEditing = false;
    m_model.attributed = attributed.value_or(makeAttributed(transcript));
    m_model.level = 0;
    changed();
    present();
    if (!autoSendAfter)
        return; // the panel waits for the user: send, edit or close
    if (*autoSendAfter <= 0) {
        m_logger.info(QStringLiteral("overlay autoSend immediate token=") + tokenText(token));
        if (m_coordinator)
            m_coordinator->sendNow(token, QStringLiteral("autoSendImmediate"));
        return;
    }
    scheduleAutoSend(token, *autoSendAfter);
}

void VoiceWakeOverlayController::scheduleAutoSend(const QUuid &token, double after)
{
    m_logger.info(
        QStringLiteral("overlay scheduleAutoSend token=") + tokenText(token) + QStringLiteral(" after=%1").arg(after));
    cancelAutoSend();
    m_autoSendToken = token;
    m_autoSendTimer = m_deps.clock->after(std::max(after, 0.0), this, [this, token] {
        m_autoSendTimer = 0;
        if (!guardToken(token, QStringLiteral("autoSend")))
            return;
        m_logger.info(QStringLiteral("overlay autoSend firing token=") + tokenText(token));
        if (m_coordinator)
            m_coordinator->sendNow(token, QStringLiteral("autoSendDelay"));
    });
}

void VoiceWakeOverlayController::beginSendUI(const QUuid &token, const VoiceWakeChime &sendChime)
{
    if (!guardToken(token, QStringLiteral("beginSendUI")))
        return;
    cancelAutoSend();
    m_autoSendToken.reset();
    m_logger.info(QStringLiteral("overlay beginSendUI token=") + tokenText(token) + QStringLiteral(" isSending=")
        + flag(m_model.isSending) + QStringLiteral(" forwardEnabled=") + flag(m_model.forwardEnabled)
        + QStringLiteral(" textLen=") + QString::number(chars(m_model.text)));
    if (m_model.isSending)
        return; // the send look runs once per session
    m_model.isEditing = false;
    if (sendChime.kind != VoiceWakeChime::Kind::none) {
        m_logger.info(QStringLiteral("overlay beginSendUI playing sendChime=") + chimeDescription(sendChime));
        if (m_deps.playChime)
            m_deps.playChime(sendChime, QStringLiteral("overlay.send"));
    }
    m_model.isSending = true;
    changed();
    m_deps.clock->after(sendTickDelay, this, [this, token] {
        m_logger.info(QStringLiteral("overlay beginSendUI dismiss ticking token=") + tokenText(m_activeToken));
        dismiss(token, DismissReason::explicitDismiss, SendOutcome::sent);
    });
}

void VoiceWakeOverlayController::dismiss(const std::optional<QUuid> &token, DismissReason reason, SendOutcome outcome)
{
    if (!guardToken(token, QStringLiteral("dismiss")))
        return;
    m_logger.info(QStringLiteral("overlay dismiss token=") + tokenText(m_activeToken) + QStringLiteral(" reason=")
        + name(reason) + QStringLiteral(" outcome=") + name(outcome) + QStringLiteral(" visible=")
        + flag(m_model.isVisible) + QStringLiteral(" sending=") + flag(m_model.isSending));
    cancelAutoSend();
    m_autoSendToken.reset();
    m_model.isSending = false;
    m_model.isEditing = false;
    if (!enableUI() || !m_panel) {
        m_model.isVisible = false;
        m_model.level = 0;
        m_lastLevelUpdate = 0;
        m_activeToken.reset();
        m_activeSource.reset();
        changed();
        return;
    }
    changed();
    const VoiceWakeOverlayPanel::Fade fade = reason == DismissReason::empty ? VoiceWakeOverlayPanel::Fade::shrink
        : outcome == SendOutcome::sent                                      ? VoiceWakeOverlayPanel::Fade::drift
                                                                            : VoiceWakeOverlayPanel::Fade::inPlace;
    // The session stays active while the panel fades; the clean-up only applies to it.
    const std::optional<QUuid> dismissed = m_activeToken;
    m_fadingToken = dismissed;
    m_fadingOutcome = outcome;
    m_panel->fadeOut(fade, [self = QPointer(this), outcome, dismissed] {
        if (self)
            self->finishDismiss(outcome, dismissed);
    });
}

void VoiceWakeOverlayController::finishDismiss(SendOutcome outcome, std::optional<QUuid> dismissed)
{
    // Each dismissal finishes once: a fade that was cut short by a new session was finished
    // then, and its completion arriving later changes nothing.
    if (!m_fadingToken || m_fadingToken != dismissed)
        return;
    m_fadingToken.reset();
    // A session opened while the panel faded keeps the panel and its state.
    const bool stillActive = m_activeToken == dismissed;
    if (stillActive) {
        if (m_panel)
            m_panel->orderOut();
        m_model.isVisible = false;
        m_model.level = 0;
        m_lastLevelUpdate = 0;
        m_activeToken.reset();
        m_activeSource.reset();
        changed();
    }
    if (outcome == SendOutcome::sent) {
        if (m_deps.celebrate)
            m_deps.celebrate();
    } else if (m_deps.blink) {
        m_deps.blink();
    }
    if (stillActive && m_deps.earsOff)
        m_deps.earsOff();
    if (m_coordinator)
        m_coordinator->overlayDidDismiss(dismissed);
}

void VoiceWakeOverlayController::updateLevel(const QUuid &token, double level)
{
    if (!guardToken(token, QStringLiteral("level")))
        return;
    if (!m_model.isVisible)
        return;
    const double now = m_deps.clock->now();
    if (level != 0 && now - m_lastLevelUpdate < levelUpdateInterval)
        return;
    m_lastLevelUpdate = now;
    m_model.level = std::max(std::min(level, 1.0), 0.0);
    changed();
}

void VoiceWakeOverlayController::requestSend(const std::optional<QUuid> &token, const QString &reason)
{
    if (!guardToken(token, QStringLiteral("requestSend")))
        return;
    const std::optional<QUuid> target = token ? token : m_activeToken;
    if (!target)
        return;
    if (m_coordinator)
        m_coordinator->sendNow(*target, reason);
}

void VoiceWakeOverlayController::userBeganEditing()
{
    cancelAutoSend();
    m_model.isSending = false;
    m_model.isEditing = true;
    changed();
}

void VoiceWakeOverlayController::cancelEditingAndDismiss()
{
    cancelAutoSend();
    m_model.isSending = false;
    m_model.isEditing = false;
    changed();
    dismiss(std::nullopt, DismissReason::explicitDismiss, SendOutcome::empty);
}

void VoiceWakeOverlayController::updateText(const QString &text)
{
    m_model.text = text;
    m_model.isSending = false;
    m_model.attributed = makeAttributed(text);
    changed();
    if (m_coordinator && m_activeToken)
        m_coordinator->userEdited(*m_activeToken, text);
    if (m_panel)
        updateWindowFrame();
}

void VoiceWakeOverlayController::setEditingEnded()
{
    if (!m_model.isEditing)
        return;
    m_model.isEditing = false;
    changed();
}

QFont VoiceWakeOverlayController::transcriptFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(TextScale::pixels(13));
    font.setWeight(QFont::Normal);
    return font;
}

double VoiceWakeOverlayController::layoutHeight(const QString &text)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(transcriptFont());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(measureWidth);
    return document.size().height();
}

int VoiceWakeOverlayController::measuredHeight()
{
    const QString text = m_model.attributed.isEmpty() ? m_model.text : m_model.attributed.plainText();
    const int height = int(std::ceil(layoutHeight(text) + 12)) + 16;
    const bool overflowing = height > maxHeight;
    if (overflowing != m_model.isOverflowing) {
        m_model.isOverflowing = overflowing;
        changed();
    }
    return std::max(std::min(height, maxHeight), minHeight);
}

QRect VoiceWakeOverlayController::targetFrame()
{
    const std::optional<QRect> visible = m_deps.visibleFrame ? m_deps.visibleFrame() : std::nullopt;
    if (!visible)
        return {};
    const int height = measuredHeight() + 2 * closeOverflow;
    return QRect(visible->x() + visible->width() - panelWidth, visible->y(), panelWidth, height);
}

void VoiceWakeOverlayController::present()
{
    if (!enableUI()) {
        if (!m_model.isVisible) {
            m_model.isVisible = true;
            changed();
        }
        return;
    }
    if (!m_panel)
        m_panel = m_panelFactory(*this);
    const QRect target = targetFrame();
    // A panel fading out for an earlier session comes back as a first show; one fading out for
    // this session goes on fading.
    const bool fading = m_panel && m_panel->isFading();
    if (fading && m_fadingToken == m_activeToken)
        return;
    const bool wasVisible = m_model.isVisible && !fading;
    if (!m_model.isVisible) {
        m_model.isVisible = true;
        changed();
    }
    if (!m_panel)
        return;
    if (!wasVisible) {
        m_logger.info(QStringLiteral("overlay present windowShown textLen=") + QString::number(chars(m_model.text)));
        if (m_deps.earsOn)
            m_deps.earsOn();
    }
    m_panel->present(target, !wasVisible);
    if (fading && m_fadingToken && m_fadingToken != m_activeToken) {
        // The fade that was stopped never completes: its session ends here.
        finishDismiss(m_fadingOutcome, m_fadingToken);
    }
}

void VoiceWakeOverlayController::updateWindowFrame()
{
    if (m_panel && m_model.isVisible)
        m_panel->moveTo(targetFrame());
}

} // namespace vantrel
