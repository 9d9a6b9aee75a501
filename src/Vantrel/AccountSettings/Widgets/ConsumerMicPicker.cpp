#include "Vantrel/AccountSettings/Widgets/ConsumerMicPicker.h"

#include "Vantrel/AccountSettings/Widgets/AccountSettingsRows.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/AudioInputDevices.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QHBoxLayout>

namespace vantrel {

namespace {

// The app's input list (listed off the main thread): nothing before its first list is in.
QList<ConsumerMicPicker::MicItem> systemInputs()
{
    QList<ConsumerMicPicker::MicItem> items;
    AudioInputDevices *devices = SharedInstance<AudioInputDevices>::current();
    const auto snapshot = devices ? devices->snapshot() : std::nullopt;
    if (snapshot) {
        for (const AudioInputDeviceInfo &device : snapshot->inputs)
            items.append({ device.id, device.description });
    }
    return items;
}

} // namespace

ConsumerMicPicker::ConsumerMicPicker(AppState &state, DeviceSource devices, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_devices(devices ? devices : DeviceSource(systemInputs))
    , m_picker(new QComboBox())
{
    // The system's list comes later than the first look at it, and changes.
    AudioInputDevices *inputs = SharedInstance<AudioInputDevices>::current();
    if (!devices && inputs)
        connect(inputs, &AudioInputDevices::changed, this, [this] {
            if (isVisible())
                loadMics();
        });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(12);
    row->addWidget(new GlyphLabel(QStringLiteral("mic.fill"), 14, VantrelTheme::textSecondary()));
    auto *label = AccountRowStyle::label(QStringLiteral("Microphone"), Qt::white, 0, 500);
    label->setBuddy(m_picker);
    row->addWidget(label);
    row->addStretch(1);
    m_picker->setMaximumWidth(180);
    m_picker->setAccessibleName(QStringLiteral("Microphone"));
    row->addWidget(m_picker);
    rebuild();
    connect(m_picker, &QComboBox::activated, this, [this](int index) { choose(m_picker->itemData(index).toString()); });
    connect(&m_state, &AppState::voiceWakeMicIDChanged, this, &ConsumerMicPicker::selectCurrent);
}

void ConsumerMicPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadMics();
}

void ConsumerMicPicker::loadMics()
{
    m_mics = m_devices();
    rebuild();
}

void ConsumerMicPicker::rebuild()
{
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("System Default"), QString());
    for (const MicItem &mic : std::as_const(m_mics))
        m_picker->addItem(mic.name, mic.id);
    selectCurrent();
}

void ConsumerMicPicker::selectCurrent()
{
    const QSignalBlocker blocker(m_picker);
    // A stored microphone that is not connected now selects nothing.
    m_picker->setCurrentIndex(m_picker->findData(m_state.voiceWakeMicID()));
}

void ConsumerMicPicker::choose(const QString &id)
{
    m_state.setVoiceWakeMicID(id);
    QString name;
    for (const MicItem &mic : std::as_const(m_mics)) {
        if (mic.id == id) {
            name = mic.name;
            break;
        }
    }
    m_state.setVoiceWakeMicName(name);
}

} // namespace vantrel
