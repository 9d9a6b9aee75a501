#pragma once
// The main-thread face of talk mode: holds the phase and the pause switch the orb shows,
// turns the talk switch into the runtime's start and stop and the overlay's appearance,
// reports every phase to the gateway ("talk.mode"), and offers the orb's controls.

#include "TalkModeTypes.h"

#include "VantrelKit/Logging/Logger.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace vantrel {

class TalkModeRuntime;
class TalkOverlayController;

class TalkModeController : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        TalkOverlayController *overlay = nullptr;
        TalkModeRuntime *runtime = nullptr;
        // The stored talk switch and its setter (which asks for permissions when turning on).
        std::function<bool()> talkEnabled;
        std::function<QCoro::Task<void>(bool)> setTalkEnabled;
        // "talk.mode" with enabled and phase; failures are the reporter's to drop.
        std::function<QCoro::Task<void>(bool enabled, QString phase)> reportTalkMode;
    };

    explicit TalkModeController(Dependencies dependencies, QObject *parent = nullptr);

    TalkModePhase phase() const { return m_phase; }
    bool isPaused() const { return m_isPaused; }

    QCoro::Task<void> setEnabled(bool enabled);
    void updatePhase(TalkModePhase phase);
    void setPaused(bool paused);
    void stopSpeaking(TalkStopReason reason);
    void exitTalkMode();

Q_SIGNALS:
    void phaseChanged();
    void pausedChanged();

private:
    void report(const QString &phase);

    Dependencies m_deps;
    Logger m_logger;
    TalkModePhase m_phase = TalkModePhase::idle;
    bool m_isPaused = false;
};

} // namespace vantrel
