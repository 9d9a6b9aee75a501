#include "VoiceWakeSettingsModel.h"

#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/State/VoiceWakeTriggers.h"
#include "Vantrel/VoiceWake/VoiceWakeChimePlayer.h"
#include "Vantrel/VoiceWake/VoiceWakeTextUtils.h"
#include "Vantrel/VoiceWake/WakeWordGate.h"
#include "VantrelKit/Async/Detached.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

namespace vantrel {

VoiceWakeSettingsModel::Dependencies VoiceWakeSettingsModel::live()
{
    Dependencies deps;
    deps.supported = [] { return voiceWakeSupported(); };
    deps.devices = std::make_unique<AudioInputDeviceList>();
    deps.recognizerLocales = [] {
        const PocketSphinxRecognizer::Model model = PocketSphinxRecognizer::defaultModel();
        return QFileInfo::exists(model.acousticModel) ? QStringList { model.locale } : QStringList {};
    };
    deps.systemLocale = [] {
        // The C locale names no language: the installed model's stands in for it.
        QString name = QLocale::system().name();
        if (QLocale::system().language() == QLocale::C)
            name = PocketSphinxRecognizer::defaultModel().locale;
        return name.replace(QLatin1Char('_'), QLatin1Char('-'));
    };
    deps.playChime = [](const VoiceWakeChime &chime, const std::optional<QString> &reason) {
        VoiceWakeChimePlayer::play(chime, reason);
    };
    deps.clock = VoiceWakeClock::system();
    deps.tester = std::make_unique<VoiceWakeTester>(VoiceWakeTester::live());
    deps.meter = std::make_unique<MicLevelMonitor>(MicLevelMonitor::live());
    return deps;
}

VoiceWakeSettingsModel::VoiceWakeSettingsModel(AppState &state, Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.clock)
        m_deps.clock = VoiceWakeClock::system();
    connect(&m_state, &AppState::voiceWakeMicIDChanged, this, [this] {
        updateSelectedMicName();
        if (m_active)
            restartMeter();
    });
}

VoiceWakeSettingsModel::~VoiceWakeSettingsModel()
{
    for (VoiceWakeClock::TimerId *id : { &m_testTimeout, &m_finalizeGuard, &m_micRefresh })
        cancelTimer(*id);
    if (m_deps.tester)
        m_deps.tester->stop();
    if (m_deps.meter)
        m_deps.meter->stop();
}

void VoiceWakeSettingsModel::cancelTimer(VoiceWakeClock::TimerId &id)
{
    if (id)
        m_deps.clock->cancel(id);
    id = 0;
}

void VoiceWakeSettingsModel::appeared()
{
    if (m_state.isPreview())
        return;
    loadMics(false);
    loadLocales();
    m_active = true;
    restartMeter();
    if (m_deps.devices) {
        connect(m_deps.devices.get(), &AudioInputDeviceList::devicesChanged, this,
            &VoiceWakeSettingsModel::scheduleMicRefresh, Qt::UniqueConnection);
    }
    loadTriggerEntries();
}

void VoiceWakeSettingsModel::setActive(bool active)
{
    if (m_state.isPreview() || active == m_active)
        return;
    if (!active) {
        deactivate();
        return;
    }
    m_active = true;
    if (m_deps.devices) {
        connect(m_deps.devices.get(), &AudioInputDeviceList::devicesChanged, this,
            &VoiceWakeSettingsModel::scheduleMicRefresh, Qt::UniqueConnection);
    }
    loadTriggerEntries();
}

void VoiceWakeSettingsModel::deactivate()
{
    m_active = false;
    if (m_deps.tester)
        m_deps.tester->stop();
    m_isTesting = false;
    cancelTimer(m_testTimeout);
    cancelTimer(m_finalizeGuard);
    setTestState(VoiceWakeTestState::idle());
    cancelTimer(m_micRefresh);
    if (m_deps.meter)
        m_deps.meter->stop();
    if (m_deps.devices)
        m_deps.devices->disconnect(this);
    syncTriggerEntriesToState();
}

// Trigger rows.

void VoiceWakeSettingsModel::loadTriggerEntries()
{
    m_entries.clear();
    m_loadedTriggers = m_state.plinderTriggerWords();
    for (const QString &word : std::as_const(m_loadedTriggers))
        m_entries.append({ QUuid::createUuid(), word });
    m_entriesEdited = false;
    Q_EMIT triggerEntriesChanged();
}

void VoiceWakeSettingsModel::setEntryValue(const QUuid &id, const QString &value)
{
    for (TriggerEntry &entry : m_entries) {
        if (entry.id == id && entry.value != value) {
            entry.value = value;
            m_entriesEdited = true;
        }
    }
}

void VoiceWakeSettingsModel::syncTriggerEntriesToState()
{
    if (!m_entriesEdited) {
        // Nothing typed here: a list changed elsewhere meanwhile is shown, not overwritten.
        if (m_state.plinderTriggerWords() != m_loadedTriggers)
            loadTriggerEntries();
        return;
    }
    QStringList words;
    for (const TriggerEntry &entry : std::as_const(m_entries))
        words.append(entry.value);
    m_state.setPlinderTriggerWords(words);
    m_loadedTriggers = words;
    m_entriesEdited = false;
}

bool VoiceWakeSettingsModel::canAddWord() const
{
    return std::none_of(m_entries.cbegin(), m_entries.cend(),
        [](const TriggerEntry &entry) { return entry.value.trimmed().isEmpty(); });
}

void VoiceWakeSettingsModel::addWord()
{
    m_entries.append({ QUuid::createUuid(), QString() });
    m_entriesEdited = true;
    Q_EMIT triggerEntriesChanged();
}

void VoiceWakeSettingsModel::removeWord(const QUuid &id)
{
    m_entries.removeIf([&id](const TriggerEntry &entry) { return entry.id == id; });
    m_entriesEdited = true;
    syncTriggerEntriesToState();
    Q_EMIT triggerEntriesChanged();
}

void VoiceWakeSettingsModel::resetDefaults()
{
    m_entries.clear();
    for (const QString &word : defaultVoiceWakeTriggers())
        m_entries.append({ QUuid::createUuid(), word });
    m_entriesEdited = true;
    syncTriggerEntriesToState();
    Q_EMIT triggerEntriesChanged();
}

// The test.

QString VoiceWakeSettingsModel::primaryTriggerForTesting() const
{
    const QStringList triggers = sanitizeVoiceWakeTriggers(m_state.plinderTriggerWords());
    return triggers.isEmpty() ? QStringLiteral("vantrel") : triggers.first();
}

std::optional<QString> VoiceWakeSettingsModel::triggerSoundLabelForTesting() const
{
    const VoiceWakeChime &chime = m_state.voiceWakeTriggerChime();
    if (chime.kind == VoiceWakeChime::Kind::none)
        return std::nullopt;
    return chimeLabel(chime);
}

std::optional<QString> VoiceWakeSettingsModel::detectionText(const QString &transcript, const QStringList &triggers)
{
    return VoiceWakeTester::detectionAfterPause(transcript, triggers);
}

void VoiceWakeSettingsModel::setTestState(const VoiceWakeTestState &state)
{
    m_testState = state;
    Q_EMIT testChanged();
}

void VoiceWakeSettingsModel::toggleTest()
{
    if (!supported()) {
        setTestState(
            VoiceWakeTestState::failed(QStringLiteral("Voice Wake needs a speech model (pocketsphinx-en-us).")));
        return;
    }
    if (m_isTesting) {
        if (m_deps.tester)
            m_deps.tester->finalize(finalizeTimeout);
        m_isTesting = false;
        setTestState(VoiceWakeTestState::finalizing());
        cancelTimer(m_finalizeGuard);
        m_finalizeGuard = m_deps.clock->after(finalizeGuard, this, [this] {
            m_finalizeGuard = 0;
            if (m_testState.kind != VoiceWakeTestState::Kind::finalizing)
                return;
            if (m_deps.tester)
                m_deps.tester->stop();
            setTestState(VoiceWakeTestState::failed(QStringLiteral("Stopped")));
        });
        cancelTimer(m_testTimeout);
        return;
    }
    const QStringList triggers = sanitizeVoiceWakeTriggers(m_state.plinderTriggerWords());
    if (m_deps.tester)
        m_deps.tester->stop();
    cancelTimer(m_testTimeout);
    cancelTimer(m_finalizeGuard);
    m_isTesting = true;
    setTestState(VoiceWakeTestState::requesting());
    runDetached(startTest(triggers), QStringLiteral("Voice wake: start the test"));
}

QCoro::Task<void> VoiceWakeSettingsModel::startTest(QStringList triggers)
{
    if (!m_deps.tester)
        co_return;
    QPointer<VoiceWakeSettingsModel> self(this);
    const QString micID = m_state.voiceWakeMicID();
    const QString localeID = m_state.voiceWakeLocaleID();
    auto onUpdate = [self](const VoiceWakeTestState &state) {
        if (self)
            self->applyReport(state);
    };
    QCoro::Task<std::optional<QString>> starting
        = m_deps.tester->start(triggers, micID.isEmpty() ? std::nullopt : std::optional<QString>(micID),
            localeID.isEmpty() ? std::nullopt : std::optional<QString>(localeID), onUpdate);
    const std::optional<QString> error = co_await std::move(starting);
    if (!self || !self->m_isTesting)
        co_return; // stopped or left meanwhile
    if (error) {
        self->m_deps.tester->stop();
        self->m_isTesting = false;
        self->cancelTimer(self->m_testTimeout);
        self->setTestState(VoiceWakeTestState::failed(*error));
        co_return;
    }
    self->cancelTimer(self->m_testTimeout);
    self->m_testTriggers = triggers;
    self->m_testTimeout = self->m_deps.clock->after(testTimeout, self, [self] {
        if (!self)
            return;
        self->m_testTimeout = 0;
        if (!self->m_isTesting)
            return;
        self->m_deps.tester->stop();
        if (self->m_testState.kind == VoiceWakeTestState::Kind::hearing) {
            if (const auto text = detectionText(self->m_testState.text, self->m_testTriggers)) {
                self->setTestState(VoiceWakeTestState::detected(*text));
                self->handleSuccessfulTestDetection();
                return;
            }
        }
        self->m_isTesting = false;
        self->setTestState(VoiceWakeTestState::failed(QStringLiteral("Timeout: no trigger heard")));
    });
}

void VoiceWakeSettingsModel::applyReport(const VoiceWakeTestState &state)
{
    setTestState(state);
    if (state.kind == VoiceWakeTestState::Kind::failed) {
        m_isTesting = false;
        cancelTimer(m_testTimeout);
        Q_EMIT testChanged();
    } else if (state.kind == VoiceWakeTestState::Kind::detected) {
        handleSuccessfulTestDetection();
    }
}

void VoiceWakeSettingsModel::handleSuccessfulTestDetection()
{
    m_isTesting = false;
    cancelTimer(m_testTimeout);
    if (m_deps.playChime)
        m_deps.playChime(m_state.voiceWakeTriggerChime(), QStringLiteral("voicewake.test.detected"));
    Q_EMIT testChanged();
}

// Chimes.

QString VoiceWakeSettingsModel::chimeLabel(const VoiceWakeChime &chime)
{
    switch (chime.kind) {
    case VoiceWakeChime::Kind::none:
        return QStringLiteral("No Sound");
    case VoiceWakeChime::Kind::system:
        return chime.name;
    case VoiceWakeChime::Kind::custom:
        return chime.displayName;
    }
    return {};
}

void VoiceWakeSettingsModel::chooseChime(bool trigger, const VoiceWakeChime &chime, bool playNow)
{
    if (trigger)
        m_state.setVoiceWakeTriggerChime(chime);
    else
        m_state.setVoiceWakeSendChime(chime);
    if (playNow && m_deps.playChime)
        m_deps.playChime(chime, std::nullopt);
    Q_EMIT testChanged(); // the test card names the trigger sound
}

void VoiceWakeSettingsModel::chooseCustomChime(bool trigger, const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return;
    chooseChime(trigger, VoiceWakeChime::custom(info.fileName(), info.absoluteFilePath().toUtf8()), true);
}

void VoiceWakeSettingsModel::playChime(bool trigger)
{
    if (m_deps.playChime)
        m_deps.playChime(trigger ? m_state.voiceWakeTriggerChime() : m_state.voiceWakeSendChime(), std::nullopt);
}

// Microphones and level.

void VoiceWakeSettingsModel::loadMics(bool force)
{
    if (!force && m_micsLoaded)
        return;
    m_mics = m_deps.devices ? m_deps.devices->connectedMicrophones() : QList<AudioInputDevice> {};
    m_micsLoaded = true;
    updateSelectedMicName();
    Q_EMIT micsChanged();
}

void VoiceWakeSettingsModel::updateSelectedMicName()
{
    const QString &selected = m_state.voiceWakeMicID();
    QString name;
    if (!selected.isEmpty()) {
        for (const AudioInputDevice &device : std::as_const(m_mics)) {
            if (device.uid == selected) {
                name = device.name;
                break;
            }
        }
        // Before the list is loaded the stored name stays.
        if (!m_micsLoaded)
            return;
    }
    if (m_state.voiceWakeMicName() != name)
        m_state.setVoiceWakeMicName(name);
    Q_EMIT micsChanged();
}

bool VoiceWakeSettingsModel::isSelectedMicUnavailable() const
{
    const QString &selected = m_state.voiceWakeMicID();
    if (selected.isEmpty())
        return false;
    return std::none_of(
        m_mics.cbegin(), m_mics.cend(), [&selected](const AudioInputDevice &device) { return device.uid == selected; });
}

void VoiceWakeSettingsModel::scheduleMicRefresh()
{
    cancelTimer(m_micRefresh);
    m_micRefresh = m_deps.clock->after(micRefreshDelay, this, [this] {
        m_micRefresh = 0;
        loadMics(true);
        restartMeter();
    });
}

void VoiceWakeSettingsModel::restartMeter()
{
    if (!m_deps.meter)
        return;
    m_meterError.reset();
    m_deps.meter->stop();
    QPointer<VoiceWakeSettingsModel> self(this);
    m_meterError = m_deps.meter->start([self](double level) {
        if (!self)
            return;
        self->m_meterLevel = level;
        Q_EMIT self->meterChanged();
    });
    Q_EMIT meterChanged();
}

// Languages.

QString VoiceWakeSettingsModel::systemLocaleID() const
{
    return m_deps.systemLocale ? m_deps.systemLocale() : QStringLiteral("en-US");
}

QString VoiceWakeSettingsModel::friendlyName(const QString &localeID)
{
    QString id = localeID;
    for (const QString &cut : { QStringLiteral("@"), QStringLiteral("-u-"), QStringLiteral("-t-") }) {
        const qsizetype at = id.indexOf(cut);
        if (at >= 0)
            id = id.left(at);
    }
    const QLocale locale(id);
    if (locale.language() == QLocale::C || id.isEmpty())
        return id;
    const QString language = locale.nativeLanguageName();
    const bool hasRegion = id.contains(QLatin1Char('-')) || id.contains(QLatin1Char('_'));
    const QString region = hasRegion ? locale.nativeTerritoryName() : QString();
    if (!language.isEmpty() && !region.isEmpty())
        return language + QStringLiteral(" (") + region + QLatin1Char(')');
    if (!language.isEmpty())
        return language;
    return id;
}

void VoiceWakeSettingsModel::loadLocales()
{
    if (!m_locales.isEmpty())
        return;
    QStringList locales = m_deps.recognizerLocales ? m_deps.recognizerLocales() : QStringList {};
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(locales.begin(), locales.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(friendlyName(a), friendlyName(b)) < 0;
    });
    m_locales = locales;
    Q_EMIT localesChanged();
}

void VoiceWakeSettingsModel::addAdditionalLocale()
{
    if (m_locales.isEmpty())
        return;
    QStringList ids = m_state.voiceWakeAdditionalLocaleIDs();
    ids.append(m_locales.constFirst());
    m_state.setVoiceWakeAdditionalLocaleIDs(ids);
    Q_EMIT localesChanged();
}

void VoiceWakeSettingsModel::setAdditionalLocale(int index, const QString &localeID)
{
    QStringList ids = m_state.voiceWakeAdditionalLocaleIDs();
    if (index < 0 || index >= ids.size())
        return;
    ids[index] = localeID;
    m_state.setVoiceWakeAdditionalLocaleIDs(ids);
    Q_EMIT localesChanged();
}

void VoiceWakeSettingsModel::removeAdditionalLocale(int index)
{
    QStringList ids = m_state.voiceWakeAdditionalLocaleIDs();
    if (index < 0 || index >= ids.size())
        return;
    ids.removeAt(index);
    m_state.setVoiceWakeAdditionalLocaleIDs(ids);
    Q_EMIT localesChanged();
}

} // namespace vantrel
