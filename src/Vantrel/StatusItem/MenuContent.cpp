#include "Vantrel/StatusItem/MenuContent.h"

#include "Vantrel/StatusItem/RelativeAge.h"

#include <QCollator>

#include <algorithm>

namespace vantrel {

MenuContent::MenuContent(MenuContentInputs *inputs, WorkActivitySource *activity, MenuContentActions *actions,
    int micRefreshDebounceMs, QObject *parent)
    : QObject(parent)
    , m_inputs(inputs)
    , m_activity(activity)
    , m_actions(actions)
{
    m_micRefresh.setSingleShot(true);
    m_micRefresh.setInterval(micRefreshDebounceMs);
    connect(&m_micRefresh, &QTimer::timeout, this, &MenuContent::loadMicrophones);
    connect(m_inputs, &MenuContentInputs::plinderEnabledChanged, this, [this] {
        if (m_shown && m_inputs->plinderEnabled())
            loadMicrophones();
    });
    connect(m_inputs, &MenuContentInputs::voicePushToTalkEnabledChanged, this, [this] {
        if (m_shown)
            setPushToTalkShortcutsEnabled(m_inputs->voicePushToTalkEnabled());
    });
}

QString MenuContent::modeTitle() const
{
    switch (m_inputs->connectionMode()) {
    case MenuConnectionMode::unconfigured:
        return QStringLiteral("Vantrel Not Configured");
    case MenuConnectionMode::local:
        return QStringLiteral("Vantrel Active");
    case MenuConnectionMode::cloud:
        return QStringLiteral("Cloud Vantrel Active");
    case MenuConnectionMode::remote:
        return QStringLiteral("Remote Vantrel Active");
    }
    return {};
}

MenuRow::StatusLine MenuContent::healthStatus() const
{
    using C = MenuRow::StatusColor;
    if (const auto current = m_activity->current()) {
        const bool main = current->role == SessionRole::main;
        return { (main ? QStringLiteral("Main") : QStringLiteral("Other")) + QStringLiteral(" \u00b7 ")
                + current->label,
            main ? C::accent : C::gray };
    }
    const MenuHealthStatus health = m_inputs->health();
    const QString ageSuffix = health.lastSuccess
        ? QStringLiteral(" \u00b7 checked ") + age(*health.lastSuccess, m_inputs->now())
        : QString();
    C color = C::secondary;
    QString text;
    switch (health.state.kind) {
    case HealthState::Kind::pending:
        text = QStringLiteral("Health pending");
        break;
    case HealthState::Kind::ok:
        text = QStringLiteral("Health ok") + ageSuffix;
        color = C::green;
        break;
    case HealthState::Kind::notConfigured:
        text = QStringLiteral("Health: login required");
        color = C::red;
        break;
    case HealthState::Kind::degraded:
        text = health.degradedSummary.value_or(health.state.text) + ageSuffix;
        color = C::orange;
        break;
    }
    if (health.isRefreshing)
        return { QStringLiteral("Health check running\u2026"), color };
    return { text, color };
}

QList<MenuRow> MenuContent::rows() const
{
    using C = MenuRow::StatusColor;
    QList<MenuRow> rows;
    auto separator = [&] {
        MenuRow row;
        row.kind = MenuRow::Kind::separator;
        rows.append(row);
    };
    auto *inputs = m_inputs;
    auto *actions = m_actions;

    MenuRow header;
    header.kind = MenuRow::Kind::statusHeader;
    header.title = modeTitle();
    header.enabled = inputs->connectionMode() != MenuConnectionMode::unconfigured;
    header.checked = !inputs->isPaused();
    header.statusLines.append(healthStatus());
    // A pending line brings its request's alert back, however the alert was put away.
    auto pairingLine = [](const QString &prefix, int pending, int repairs, std::function<void()> review) {
        QString text = prefix + QString::number(pending) + QLatin1Char(')');
        if (repairs >= 1)
            text += QStringLiteral(" \u00b7 ") + QString::number(repairs) + QStringLiteral(" repair");
        return MenuRow::StatusLine { text, C::orange, std::move(review) };
    };
    if (inputs->nodePairingPending() >= 1)
        header.statusLines.append(pairingLine(QStringLiteral("Pairing approval pending ("),
            inputs->nodePairingPending(), inputs->nodePairingRepairs(), [actions] { actions->reviewNodePairing(); }));
    if (inputs->devicePairingPending() >= 1)
        header.statusLines.append(
            pairingLine(QStringLiteral("Device pairing pending ("), inputs->devicePairingPending(),
                inputs->devicePairingRepairs(), [actions] { actions->reviewDevicePairing(); }));
    header.trigger = [inputs] { inputs->setPaused(!inputs->isPaused()); };
    rows.append(header);
    separator();

    auto command = [&](const QString &title, const QString &symbol, std::function<void()> action) -> MenuRow & {
        MenuRow row;
        row.title = title;
        row.symbol = symbol;
        row.trigger = std::move(action);
        rows.append(row);
        return rows.last();
    };
    command(QStringLiteral("Open Vantrel"), QStringLiteral("macwindow"), [actions] { actions->openMainWindow(true); })
        .shortcut
        = QStringLiteral("Ctrl+Shift+J");
    command(QStringLiteral("Quick Chat"), QStringLiteral("bubble.left.and.bubble.right"),
        [actions] { actions->showQuickChat(); });
    const bool talk = inputs->talkEnabled();
    MenuRow &talkRow = command(talk ? QStringLiteral("Stop Talk Mode") : QStringLiteral("Talk Mode"),
        QStringLiteral("waveform.circle.fill"), [actions, inputs] { actions->setTalkEnabled(!inputs->talkEnabled()); });
    if (!inputs->voiceWakeSupported()) {
        talkRow.enabled = false;
        talkRow.opacity = 0.5;
    }
    separator();
    command(QStringLiteral("Settings\u2026"), {}, [actions] { actions->openSettings(); }).shortcut
        = QStringLiteral("Ctrl+,");
    command(QStringLiteral("About Vantrel"), {}, [actions] { actions->openSettings(); });
    if (inputs->updaterAvailable()) {
        command(inputs->updateReady() ? QStringLiteral("Update ready, restart now?")
                                      : QStringLiteral("Check for Updates\u2026"),
            {}, [actions] { actions->checkForUpdates(); });
    }
    command(QStringLiteral("Quit"), {}, [actions] { actions->quit(); });
    return rows;
}

void MenuContent::appear()
{
    m_shown = true;
    if (m_inputs->plinderEnabled())
        loadMicrophones();
    setPushToTalkShortcutsEnabled(m_inputs->voicePushToTalkEnabled());
}

void MenuContent::disappear()
{
    m_shown = false;
    m_micRefresh.stop();
}

void MenuContent::audioDevicesChanged()
{
    if (m_shown)
        m_micRefresh.start(); // restarting coalesces a burst of changes into one reload
}

void MenuContent::loadMicrophones()
{
    if (!m_inputs->voiceWakeSupported() || !m_inputs->plinderEnabled()) {
        m_availableMics.clear();
        return;
    }
    QList<AudioInputDevice> devices = m_actions->connectedMicrophones();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(),
        [&](const AudioInputDevice &a, const AudioInputDevice &b) { return collator.compare(a.name, b.name) < 0; });
    m_availableMics = filterAliveInputs(devices);
    const QString selected = m_inputs->voiceWakeMicID();
    QString name;
    if (!selected.isEmpty()) {
        for (const auto &device : m_availableMics) {
            if (device.uid == selected) {
                name = device.name;
                break;
            }
        }
    }
    m_inputs->setVoiceWakeMicName(name);
}

QList<AudioInputDevice> MenuContent::filterAliveInputs(const QList<AudioInputDevice> &devices) const
{
    const QSet<QString> alive = m_actions->aliveInputDeviceUIDs();
    if (alive.isEmpty())
        return devices;
    QList<AudioInputDevice> kept;
    for (const auto &device : devices) {
        if (alive.contains(device.uid))
            kept.append(device);
    }
    return kept;
}

void MenuContent::setPushToTalkShortcutsEnabled(bool enabled)
{
    const bool flag = enabled && m_inputs->voiceWakeSupported();
    m_actions->setPushToTalkHotkeyEnabled(flag);
    m_actions->setPushToTalkShortcutsRegistered(flag);
}

} // namespace vantrel
