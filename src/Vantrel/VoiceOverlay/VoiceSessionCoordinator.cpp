#include "VoiceSessionCoordinator.h"

#include "VantrelKit/Lifetime/SharedInstance.h"
#include "VantrelKit/Text/GraphemeText.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vantrel {

namespace {

VoiceWakeOverlayController::Source overlaySource(VoiceSessionCoordinator::Source source)
{
    return source == VoiceSessionCoordinator::Source::wakeWord ? VoiceWakeOverlayController::Source::wakeWord
                                                               : VoiceWakeOverlayController::Source::pushToTalk;
}

QString count(const QString &text)
{
    return QString::number(GraphemeText::count(text));
}

} // namespace

VoiceSessionCoordinator::Dependencies VoiceSessionCoordinator::live()
{
    Dependencies deps;
    deps.screenFrame = []() -> std::optional<QRect> {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            return screen->geometry();
        return std::nullopt;
    };
    return deps;
}

VoiceSessionCoordinator::VoiceSessionCoordinator(
    VoiceWakeOverlayController &overlay, Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_overlay(overlay)
    , m_deps(std::move(dependencies))
    , m_logger(Logger::make(QStringLiteral("voicewake.coordinator")))
{
    m_overlay.setCoordinator(this);
}

VoiceSessionCoordinator::~VoiceSessionCoordinator()
{
    m_overlay.setCoordinator(nullptr);
}

VoiceSessionCoordinator *VoiceSessionCoordinator::current()
{
    return SharedInstance<VoiceSessionCoordinator>::current();
}

VoiceSessionCoordinator::Snapshot VoiceSessionCoordinator::snapshot() const
{
    Snapshot snap;
    if (m_session) {
        snap.token = m_session->token;
        snap.text = m_session->text;
    }
    snap.visible = m_overlay.model().isVisible;
    return snap;
}

QUuid VoiceSessionCoordinator::startSession(
    Source source, const QString &text, const std::optional<VoiceOverlayText> &attributed, bool forwardEnabled)
{
    const QUuid token = QUuid::createUuid();
    m_logger.info(QStringLiteral("coordinator start token=") + VoiceWakeOverlayController::tokenText(token)
        + QStringLiteral(" source=")
        + (source == Source::wakeWord ? QStringLiteral("wakeWord") : QStringLiteral("pushToTalk"))
        + QStringLiteral(" len=") + count(text));
    const VoiceOverlayText styled = attributed.value_or(VoiceWakeOverlayController::makeAttributed(text));
    // The earlier session is not told anything: its token is simply stale from now on.
    m_session = Session { token, source, text, styled, false, VoiceWakeChime::none(), std::nullopt };
    Q_EMIT sessionChanged();
    m_overlay.startSession(token, overlaySource(source), text, styled, forwardEnabled, false);
    return token;
}

void VoiceSessionCoordinator::updatePartial(
    const QUuid &token, const QString &text, const std::optional<VoiceOverlayText> &attributed)
{
    // A late partial result never replaces a final text: what the overlay shows is what is sent.
    if (!matches(token) || m_session->isFinal)
        return;
    m_session->text = text;
    m_session->attributed = attributed;
    m_overlay.updatePartial(token, text, attributed);
}

void VoiceSessionCoordinator::finalize(
    const QUuid &token, const QString &text, const VoiceWakeChime &sendChime, std::optional<double> autoSendAfter)
{
    if (!matches(token))
        return;
    m_logger.info(QStringLiteral("coordinator finalize token=") + VoiceWakeOverlayController::tokenText(token)
        + QStringLiteral(" len=") + count(text) + QStringLiteral(" autoSendAfter=")
        + QString::number(autoSendAfter.value_or(-1.0), 'f', 1));
    m_session->text = text;
    m_session->isFinal = true;
    m_session->sendChime = sendChime;
    m_session->autoSendDelay = autoSendAfter;
    m_overlay.presentFinal(token, text, autoSendAfter, sendChime, VoiceWakeOverlayController::makeAttributed(text));
}

void VoiceSessionCoordinator::userEdited(const QUuid &token, const QString &text)
{
    if (!matches(token))
        return;
    m_session->text = text;
    m_session->attributed = VoiceWakeOverlayController::makeAttributed(text);
}

void VoiceSessionCoordinator::sendNow(const QUuid &token, const QString &reason)
{
    if (!matches(token))
        return;
    const QString trimmed = m_session->text.trimmed();
    if (trimmed.isEmpty()) {
        m_logger.info(QStringLiteral("coordinator sendNow ") + reason + QStringLiteral(" empty -> dismiss"));
        m_overlay.dismiss(
            token, VoiceWakeOverlayController::DismissReason::empty, VoiceWakeOverlayController::SendOutcome::empty);
        m_session.reset();
        Q_EMIT sessionChanged();
        return;
    }
    m_logger.info(QStringLiteral("coordinator sendNow reason=") + reason + QStringLiteral(" len=") + count(trimmed));
    m_overlay.beginSendUI(token, m_session->sendChime);
    m_logger.info(QStringLiteral("coordinator routing voice text through panel send path"));
    if (!m_deps.showPanelWithMessage)
        return;
    auto screenFrame = m_deps.screenFrame;
    AnchorProvider anchor = [screenFrame] { return anchorRect(screenFrame ? screenFrame() : std::nullopt); };
    // The panel works after this call and the overlay's have returned.
    QTimer::singleShot(
        0, this, [show = m_deps.showPanelWithMessage, trimmed, anchor] { show(trimmed, panelAutoSendDelay, anchor); });
}

void VoiceSessionCoordinator::dismiss(const QUuid &token, VoiceWakeOverlayController::DismissReason reason,
    VoiceWakeOverlayController::SendOutcome outcome)
{
    if (!matches(token))
        return;
    m_overlay.dismiss(token, reason, outcome);
    m_session.reset();
    Q_EMIT sessionChanged();
}

void VoiceSessionCoordinator::overlayDidDismiss(const std::optional<QUuid> &token)
{
    if (token && matches(*token)) {
        m_session.reset();
        Q_EMIT sessionChanged();
    }
    // Wake-word listening resumes (or stays off) by the settings after every dismissal.
    QTimer::singleShot(0, this, [this] {
        if (m_deps.refreshRuntime)
            m_deps.refreshRuntime();
    });
}

void VoiceSessionCoordinator::updateLevel(const QUuid &token, double level)
{
    if (matches(token))
        m_overlay.updateLevel(token, level);
}

std::optional<QRect> VoiceSessionCoordinator::anchorRect(const std::optional<QRect> &screen)
{
    if (!screen)
        return std::nullopt;
    return QRect(screen->x() + screen->width() / 2 - 10, screen->y(), 20, 22);
}

} // namespace vantrel
