#include "AppMenuContent.h"

#include "AppLifecycleServices.h"
#include "AppState.h"
#include "ProcessInfoSupport.h"

#include "Vantrel/StatusItem/StatusItemAppState.h"

namespace vantrel {

AppMenuContent::AppMenuContent(AppState *state, std::shared_ptr<AppLifecycleServices> services, Commands commands,
                               QObject *parent)
    : MenuContentInputs(parent), m_state(state), m_services(std::move(services)), m_commands(std::move(commands))
{
    if (!state)
        return;
    for (const auto signal : {&AppState::connectionModeChanged, &AppState::isPausedChanged, &AppState::talkEnabledChanged,
                              &AppState::voiceWakeMicIDChanged})
        connect(state, signal, this, &MenuContentInputs::changed);
    connect(state, &AppState::plinderEnabledChanged, this, &MenuContentInputs::plinderEnabledChanged);
    connect(state, &AppState::voicePushToTalkEnabledChanged, this, &MenuContentInputs::voicePushToTalkEnabledChanged);
}

MenuConnectionMode AppMenuContent::connectionMode() const
{
    return m_state ? StatusItemAppState::menuConnectionMode(m_state->connectionMode()) : MenuConnectionMode::unconfigured;
}

bool AppMenuContent::isPaused() const
{
    return m_state && m_state->isPaused();
}

void AppMenuContent::setPaused(bool paused)
{
    if (m_state)
        m_state->setIsPaused(paused);
}

bool AppMenuContent::talkEnabled() const
{
    return m_state && m_state->talkEnabled();
}

bool AppMenuContent::voiceWakeSupported() const
{
    return vantrel::voiceWakeSupported();
}

bool AppMenuContent::plinderEnabled() const
{
    return m_state && m_state->plinderEnabled();
}

bool AppMenuContent::voicePushToTalkEnabled() const
{
    return m_state && m_state->voicePushToTalkEnabled();
}

QString AppMenuContent::voiceWakeMicID() const
{
    return m_state ? m_state->voiceWakeMicID() : QString();
}

void AppMenuContent::setVoiceWakeMicName(const QString &name)
{
    if (m_state)
        m_state->setVoiceWakeMicName(name);
}

void AppMenuContent::openMainWindow(bool resetToChat)
{
    Q_UNUSED(resetToChat);
    m_services->showPrimaryWindow();
}

void AppMenuContent::openSettings()
{
    m_services->showSettingsWindow();
}

void AppMenuContent::showQuickChat()
{
    if (m_commands.toggleChat)
        m_commands.toggleChat();
}

void AppMenuContent::setTalkEnabled(bool enabled)
{
    if (m_state)
        m_state->setTalkEnabled(enabled);
}

void AppMenuContent::quit()
{
    if (m_commands.quit)
        m_commands.quit();
}

} // namespace vantrel
