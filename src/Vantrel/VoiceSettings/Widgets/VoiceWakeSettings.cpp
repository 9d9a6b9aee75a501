#include "VoiceWakeSettings.h"

#include "MicLevelBar.h"
#include "VantrelKit/Async/Detached.h"
#include "VoiceSettingsGlyphs.h"
#include "VoiceWakeTestCard.h"

#include "Vantrel/Platform/SpeechLocale.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/SoundEffectCatalog.h"
#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/BesideOrBelowLayout.h"
#include "Vantrel/Support/Widgets/PaletteStyleSheet.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const QString unsupportedText = QStringLiteral("Voice Wake needs a speech model (pocketsphinx-en-us).");

// The label column: its set width, or wider where a larger font needs it for the widest label,
// "Recognition language", which it would otherwise cut.
int fieldLabelWidth(const QWidget *near)
{
    QFont font = near->font();
    font.setBold(true);
    return std::max(VoiceWakeSettings::fieldLabelWidth,
        QFontMetrics(font).horizontalAdvance(QStringLiteral("Recognition language")) + 2);
}

// A drop-down at least `width` wide, and wider (up to twice that) where a larger font needs it for
// its longest entry: a fixed width cut "American English (United States) (System)" under a
// 14 point desktop font.
void fitPicker(QComboBox *picker, int width)
{
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    picker->setMinimumWidth(width);
    picker->setMaximumWidth(2 * width);
}

// A field's label and its control: on one line where the pane is wide enough, else the control
// below its label (a larger font, a narrow window), never past the pane's edge.
BesideOrBelowLayout *fieldRow()
{
    auto *row = new BesideOrBelowLayout;
    row->setSpacing(10);
    return row;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setFixedWidth(fieldLabelWidth(parent));
    return label;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *footnoteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QIcon glyph(const QWidget *widget, const QString &name, int size = 14)
{
    return QIcon(VoiceSettingsGlyphs::pixmap(
        name, size, widget->palette().color(QPalette::ButtonText), widget->devicePixelRatioF()));
}

} // namespace

VoiceWakeSettings::VoiceWakeSettings(
    AppState &state, VoiceWakeSettingsModel::Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(new VoiceWakeSettingsModel(state, std::move(dependencies), this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the pane's width; it scrolls up and down only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);

    m_voiceWake = new SettingsToggleRow(QStringLiteral("Enable Voice Wake"),
        QStringLiteral("Listen for a wake phrase (e.g. \"Hey Vantrel\") before running voice commands. Voice "
                       "recognition runs fully on-device."),
        content);
    column->addWidget(m_voiceWake);
    // The keys as this session has them: grabbed by the app on X11 (or a command to bind where
    // another program holds them), bound by the desktop on Wayland, or a command to bind where
    // the desktop has no shortcut service.
    m_pushToTalk = new SettingsToggleRow(QStringLiteral("Push-to-talk shortcut"), QString(), content);
    column->addWidget(m_pushToTalk);
    m_pushToTalkCommands = new DesktopShortcutNoteView(false, content);
    column->addWidget(m_pushToTalkCommands);
    if (DesktopShortcuts *shortcuts = DesktopShortcuts::current())
        connect(shortcuts, &DesktopShortcuts::changed, this, &VoiceWakeSettings::refreshPushToTalkNote);
    else if (VoicePushToTalkKeys *keys = SharedInstance<VoicePushToTalkKeys>::current())
        connect(
            &keys->shortcut(), &VoicePushToTalkShortcut::grabsChanged, this, &VoiceWakeSettings::refreshPushToTalkNote);
    refreshPushToTalkNote();
    if (!m_model->supported()) {
        auto *warning = new QLabel(unsupportedText, content);
        warning->setObjectName(QStringLiteral("voiceWakeUnsupported"));
        warning->setStyleSheet(QStringLiteral("#voiceWakeUnsupported { color: #b58900; padding: 8px; border-radius: "
                                              "8px; background: rgba(128,128,128,0.15); }"));
        column->addWidget(warning);
    }
    column->addWidget(buildLocaleBlock());
    column->addWidget(buildMicBlock());
    column->addWidget(buildLevelBlock());
    m_testCard = new VoiceWakeTestCard(content);
    column->addWidget(m_testCard);
    QWidget *chimes = buildChimeSection();
    chimes->setContentsMargins(0, 4, 0, 0);
    column->addWidget(chimes);
    column->addWidget(buildTriggerTable());
    column->addStretch(1);

    connect(m_voiceWake, &SettingsToggleRow::toggled, this,
        [this](bool on) { runDetached(switchVoiceWake(on), QStringLiteral("Voice wake: switch on or off")); });
    connect(
        m_pushToTalk, &SettingsToggleRow::toggled, this, [this](bool on) { m_state.setVoicePushToTalkEnabled(on); });
    connect(&m_state, &AppState::plinderEnabledChanged, this, &VoiceWakeSettings::refreshSwitches);
    connect(&m_state, &AppState::voicePushToTalkEnabledChanged, this, &VoiceWakeSettings::refreshSwitches);
    connect(&m_state, &AppState::voiceWakeLocaleIDChanged, this, &VoiceWakeSettings::refreshLocales);
    connect(&m_state, &AppState::voiceWakeAdditionalLocaleIDsChanged, this, &VoiceWakeSettings::refreshLocales);
    connect(&m_state, &AppState::voiceWakeMicNameChanged, this, &VoiceWakeSettings::refreshMics);
    connect(&m_state, &AppState::voiceWakeMicIDChanged, this, &VoiceWakeSettings::refreshMics);
    connect(&m_state, &AppState::voiceWakeTriggerChimeChanged, this, &VoiceWakeSettings::refreshChimes);
    connect(&m_state, &AppState::voiceWakeSendChimeChanged, this, &VoiceWakeSettings::refreshChimes);
    connect(&m_state, &AppState::plinderTriggerWordsChanged, this, &VoiceWakeSettings::refreshTest);
    connect(m_model, &VoiceWakeSettingsModel::localesChanged, this, &VoiceWakeSettings::refreshLocales);
    connect(m_model, &VoiceWakeSettingsModel::micsChanged, this, &VoiceWakeSettings::refreshMics);
    connect(m_model, &VoiceWakeSettingsModel::meterChanged, this, &VoiceWakeSettings::refreshMeter);
    connect(m_model, &VoiceWakeSettingsModel::testChanged, this, &VoiceWakeSettings::refreshTest);
    connect(m_model, &VoiceWakeSettingsModel::triggerEntriesChanged, this, &VoiceWakeSettings::rebuildTriggerRows);
    connect(m_testCard, &VoiceWakeTestCard::toggled, m_model, &VoiceWakeSettingsModel::toggleTest);

    refreshSwitches();
    refreshLocales();
    refreshMics();
    refreshMeter();
    refreshTest();
    refreshChimes();
    rebuildTriggerRows();
}

VoiceWakeSettings::~VoiceWakeSettings() = default;

void VoiceWakeSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_model->appeared();
    } else {
        m_model->setActive(true);
    }
}

void VoiceWakeSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbols are tinted with the palette's text colour.
    if (event->type() == QEvent::PaletteChange && m_addWord && m_addLocale && m_triggerRows) {
        m_addWord->setIcon(glyph(this, QStringLiteral("plus")));
        m_addLocale->setIcon(glyph(this, QStringLiteral("plus")));
        m_addFirstLocale->setIcon(glyph(this, QStringLiteral("plus")));
        refreshLocales();
        rebuildTriggerRows();
    }
}

void VoiceWakeSettings::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setActive(false);
}

QList<QLineEdit *> VoiceWakeSettings::triggerFields() const
{
    QList<QLineEdit *> fields;
    for (const auto &entry : m_model->triggerEntries())
        fields.append(m_fields.value(entry.id));
    return fields;
}

QCoro::Task<void> VoiceWakeSettings::switchVoiceWake(bool on)
{
    // The state decides: switching on asks for permissions first, and may refuse.
    QPointer<VoiceWakeSettings> self(this);
    QCoro::Task<void> change = m_state.setVoiceWakeEnabled(on);
    co_await std::move(change);
    if (self)
        self->refreshSwitches();
}

void VoiceWakeSettings::refreshPushToTalkNote()
{
    DesktopShortcuts *desktop = DesktopShortcuts::current();
    DesktopShortcutTexts::Note note = DesktopShortcutTexts::pushToTalk(desktop);
    VoicePushToTalkKeys *keys = desktop ? nullptr : SharedInstance<VoicePushToTalkKeys>::current();
    if (keys && keys->shortcut().isRefusedByServer()) {
        const VoicePushToTalkShortcut &shortcut = keys->shortcut();
        note = DesktopShortcutTexts::pushToTalkRefused(shortcut.holdsChord(VoicePushToTalkShortcut::controlJ),
            shortcut.holdsChord(VoicePushToTalkShortcut::superJ), QCoreApplication::applicationFilePath());
    }
    m_pushToTalk->setSubtitle(note.text);
    m_pushToTalkCommands->setNote(note);
}

void VoiceWakeSettings::refreshSwitches()
{
    const bool supported = m_model->supported();
    m_voiceWake->setChecked(m_state.plinderEnabled());
    m_voiceWake->setEnabled(supported);
    m_pushToTalk->setChecked(m_state.voicePushToTalkEnabled());
    m_pushToTalk->setEnabled(supported);
}

// Languages.

QWidget *VoiceWakeSettings::buildLocaleBlock()
{
    auto *block = new QWidget(this);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto *row = fieldRow();
    row->addWidget(fieldLabel(QStringLiteral("Recognition language"), block));
    m_locale = new QComboBox(block);
    m_locale->setAccessibleName(QStringLiteral("Language"));
    fitPicker(m_locale, controlWidth);
    row->addWidget(m_locale);
    rows->addLayout(row);
    connect(m_locale, &QComboBox::activated, this,
        [this](int index) { m_state.setVoiceWakeLocaleID(m_locale->itemData(index).toString()); });

    m_addFirstLocale
        = new QPushButton(glyph(this, QStringLiteral("plus")), QStringLiteral("Add additional language"), block);
    m_addFirstLocale->setFlat(true);
    m_addFirstLocale->setCursor(Qt::PointingHandCursor);
    // A link's colour on the pane, readable there.
    PaletteStyleSheet::set(m_addFirstLocale, [](const QPalette &around) {
        return QStringLiteral("QPushButton { color: %1; text-align: left; padding: 4px 0; }")
            .arg(ReadableColors::onPalette(around.color(QPalette::Link), around).name());
    });
    rows->addWidget(m_addFirstLocale, 0, Qt::AlignLeft);
    connect(m_addFirstLocale, &QPushButton::clicked, m_model, &VoiceWakeSettingsModel::addAdditionalLocale);

    m_extraLocales = new QWidget(block);
    auto *extra = new QVBoxLayout(m_extraLocales);
    extra->setContentsMargins(0, 4, 0, 0);
    extra->setSpacing(8);
    QLabel *extraTitle = footnoteLabel(QStringLiteral("Additional languages"), m_extraLocales);
    QFont bold = extraTitle->font();
    bold.setBold(true);
    extraTitle->setFont(bold);
    extraTitle->setForegroundRole(QPalette::WindowText);
    extra->addWidget(extraTitle);
    m_extraRows = new QVBoxLayout;
    m_extraRows->setSpacing(8);
    extra->addLayout(m_extraRows);
    m_addLocale = new QPushButton(glyph(this, QStringLiteral("plus")), QStringLiteral("Add language"), m_extraLocales);
    extra->addWidget(m_addLocale, 0, Qt::AlignLeft);
    connect(m_addLocale, &QPushButton::clicked, m_model, &VoiceWakeSettingsModel::addAdditionalLocale);
    rows->addWidget(m_extraLocales);

    rows->addWidget(footnoteLabel(
        QStringLiteral("Languages are tried in order. Each language needs its speech model installed."), block));
    return block;
}

void VoiceWakeSettings::refreshLocales()
{
    const QString system = m_model->systemLocaleID();
    m_locale->clear();
    m_locale->addItem(VoiceWakeSettingsModel::friendlyName(system) + QStringLiteral(" (System)"), system);
    for (const QString &id : m_model->availableLocales()) {
        if (id != system)
            m_locale->addItem(VoiceWakeSettingsModel::friendlyName(id), id);
    }
    // Stored identifiers may use either separator ("en_US", "en-US"). One that names no language
    // ("C", stored by an older version under LANG=C) stands for the language in use.
    QString chosen = SpeechLocale::namesNoLanguage(m_state.voiceWakeLocaleID()) ? system : m_state.voiceWakeLocaleID();
    chosen.replace(QLatin1Char('_'), QLatin1Char('-'));
    int index = m_locale->findData(chosen);
    if (index < 0) {
        m_locale->addItem(VoiceWakeSettingsModel::friendlyName(chosen), chosen);
        index = m_locale->count() - 1;
    }
    m_locale->setCurrentIndex(index);

    const QStringList extras = m_state.voiceWakeAdditionalLocaleIDs();
    const bool noLocales = m_model->availableLocales().isEmpty();
    m_addFirstLocale->setVisible(extras.isEmpty());
    m_addFirstLocale->setEnabled(!noLocales);
    m_extraLocales->setVisible(!extras.isEmpty());
    m_addLocale->setEnabled(!noLocales);
    while (QLayoutItem *item = m_extraRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < extras.size(); ++i) {
        auto *row = new QWidget(m_extraLocales);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *picker = new QComboBox(row);
        picker->setAccessibleName(QStringLiteral("Extra %1").arg(i + 1));
        fitPicker(picker, 260);
        for (const QString &id : m_model->availableLocales())
            picker->addItem(VoiceWakeSettingsModel::friendlyName(id), id);
        if (picker->findData(extras[i]) < 0)
            picker->addItem(VoiceWakeSettingsModel::friendlyName(extras[i]), extras[i]);
        picker->setCurrentIndex(picker->findData(extras[i]));
        connect(picker, &QComboBox::activated, this,
            [this, picker, i](int index) { m_model->setAdditionalLocale(i, picker->itemData(index).toString()); });
        auto *remove = new QToolButton(row);
        remove->setIcon(glyph(this, QStringLiteral("trash")));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove language"));
        remove->setAccessibleName(QStringLiteral("Remove language"));
        connect(remove, &QToolButton::clicked, this, [this, i] { m_model->removeAdditionalLocale(i); });
        layout->addWidget(picker);
        layout->addWidget(remove);
        layout->addStretch(1);
        m_extraRows->addWidget(row);
    }
}

// Microphone.

QWidget *VoiceWakeSettings::buildMicBlock()
{
    auto *block = new QWidget(this);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto *row = fieldRow();
    row->addWidget(fieldLabel(QStringLiteral("Microphone"), block));
    m_mic = new QComboBox(block);
    m_mic->setAccessibleName(QStringLiteral("Microphone"));
    fitPicker(m_mic, controlWidth);
    row->addWidget(m_mic);
    rows->addLayout(row);
    connect(m_mic, &QComboBox::activated, this, [this](int index) {
        const QString id = m_mic->itemData(index).toString();
        m_state.setVoiceWakeMicID(id);
    });

    m_micWarning = new QWidget(block);
    auto *warning = new QHBoxLayout(m_micWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(10);
    warning->addSpacing(vantrel::fieldLabelWidth(block));
    QLabel *disconnected = footnoteLabel(QStringLiteral("Disconnected (using System default)"), m_micWarning);
    disconnected->setWordWrap(false);
    warning->addWidget(disconnected);
    warning->addStretch(1);
    rows->addWidget(m_micWarning);
    m_micLoading = footnoteLabel(QStringLiteral("Loading microphones…"), block);
    m_micLoading->hide();
    rows->addWidget(m_micLoading);
    return block;
}

void VoiceWakeSettings::refreshMics()
{
    if (m_updating)
        return;
    m_mic->clear();
    m_mic->addItem(QStringLiteral("System default"), QString());
    const QString selected = m_state.voiceWakeMicID();
    const bool unavailable = m_model->isSelectedMicUnavailable();
    if (unavailable) {
        const QString name = m_state.voiceWakeMicName();
        m_mic->addItem(name.isEmpty() ? QStringLiteral("Unavailable") : name, selected);
    }
    for (const AudioInputDevice &device : m_model->availableMics())
        m_mic->addItem(device.name, device.uid);
    const int index = m_mic->findData(selected);
    m_mic->setCurrentIndex(index < 0 ? 0 : index);
    m_micWarning->setVisible(unavailable);
}

// Level.

QWidget *VoiceWakeSettings::buildLevelBlock()
{
    auto *block = new QWidget(this);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto *row = fieldRow();
    row->addWidget(fieldLabel(QStringLiteral("Live level"), block));
    // The meter and its reading, together beside the label or below it.
    auto *meter = new QWidget(block);
    auto *meterLayout = new QHBoxLayout(meter);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    meterLayout->setSpacing(10);
    auto *barBox = new QWidget(meter);
    barBox->setFixedWidth(controlWidth);
    auto *barLayout = new QHBoxLayout(barBox);
    barLayout->setContentsMargins(0, 0, 0, 0);
    m_levelBar = new MicLevelBar(12, barBox);
    barLayout->addWidget(m_levelBar);
    barLayout->addStretch(1);
    meterLayout->addWidget(barBox);
    m_levelText = new QLabel(meter);
    // Room for the widest reading in the desktop's font, so a larger one does not cut it.
    m_levelText->setFixedWidth(
        std::max(60, m_levelText->fontMetrics().horizontalAdvance(QStringLiteral("-100 dB")) + 4));
    m_levelText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_levelText->setForegroundRole(QPalette::PlaceholderText);
    meterLayout->addWidget(m_levelText);
    row->addWidget(meter);
    rows->addLayout(row);
    m_meterError = footnoteLabel(QString(), block);
    rows->addWidget(m_meterError);
    return block;
}

void VoiceWakeSettings::refreshMeter()
{
    const double level = m_model->meterLevel();
    m_levelBar->setLevel(level);
    m_levelText->setText(QString::asprintf("%.0f dB", MicLevelMonitor::decibels(level)));
    const auto &error = m_model->meterError();
    m_meterError->setText(error.value_or(QString()));
    m_meterError->setVisible(error.has_value());
}

// Test.

void VoiceWakeSettings::refreshTest()
{
    m_testCard->present(m_model->testState(), m_model->isTesting(), m_model->primaryTriggerForTesting(),
        m_model->triggerSoundLabelForTesting());
}

// Chimes.

QWidget *VoiceWakeSettings::buildChimeSection()
{
    auto *block = new QWidget(this);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    rows->addWidget(sectionTitle(QStringLiteral("Sounds"), block));
    rows->addWidget(chimeRow(QStringLiteral("Trigger sound"), true, &m_triggerChime));
    rows->addWidget(chimeRow(QStringLiteral("Send sound"), false, &m_sendChime));
    return block;
}

QWidget *VoiceWakeSettings::chimeRow(const QString &title, bool trigger, QPushButton **menuButton)
{
    auto *row = new QWidget(this);
    BesideOrBelowLayout *line = fieldRow();
    row->setLayout(line);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(fieldLabel(title, row));
    // The sound's button and Play, together beside the label or below it.
    auto *controls = new QWidget(row);
    auto *layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    line->addWidget(controls);
    auto *button = new QPushButton(controls);
    // A reader hears the sound chosen (the button's text), then what it is for.
    button->setAccessibleDescription(title);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 8px; }"));
    button->setMinimumWidth(controlWidth);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(button);
    QAction *none = menu->addAction(QStringLiteral("No Sound"));
    connect(none, &QAction::triggered, this,
        [this, trigger] { m_model->chooseChime(trigger, VoiceWakeChime::none(), false); });
    menu->addSeparator();
    for (const QString &name : SoundEffectCatalog::systemOptions()) {
        QAction *action = menu->addAction(name);
        connect(action, &QAction::triggered, this,
            [this, trigger, name] { m_model->chooseChime(trigger, VoiceWakeChime::system(name), true); });
    }
    menu->addSeparator();
    QAction *file = menu->addAction(QStringLiteral("Choose file…"));
    connect(file, &QAction::triggered, this, [this, trigger] { openChimeFile(trigger); });
    button->setMenu(menu);
    layout->addWidget(button, 1);
    // No shortcut: both rows have a Play button, and Ctrl+Space belongs to input methods.
    auto *play = new QPushButton(QStringLiteral("Play"), controls);
    play->setAccessibleName(title + QStringLiteral(" Play"));
    connect(play, &QPushButton::clicked, this, [this, trigger] { m_model->playChime(trigger); });
    layout->addWidget(play);
    *menuButton = button;
    return row;
}

void VoiceWakeSettings::refreshChimes()
{
    const auto label = [](const VoiceWakeChime &chime) { return VoiceWakeSettingsModel::chimeLabel(chime); };
    m_triggerChime->setText(label(m_state.voiceWakeTriggerChime()));
    m_sendChime->setText(label(m_state.voiceWakeSendChime()));
    refreshTest();
}

void VoiceWakeSettings::openChimeFile(bool trigger)
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose a sound"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Audio files (*.wav *.ogg *.oga *.flac *.mp3 *.aiff *.aif *.m4a)"));
    QPointer<VoiceWakeSettings> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self, trigger](const QString &path) {
        if (self)
            self->m_model->chooseCustomChime(trigger, path);
    });
    dialog->open();
}

// Trigger words.

QWidget *VoiceWakeSettings::buildTriggerTable()
{
    auto *block = new QWidget(this);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(sectionTitle(QStringLiteral("Trigger words"), block));
    header->addStretch(1);
    m_addWord = new QPushButton(glyph(this, QStringLiteral("plus")), QStringLiteral("Add word"), block);
    connect(m_addWord, &QPushButton::clicked, this, [this] {
        m_model->addWord();
        if (!m_model->triggerEntries().isEmpty()) {
            if (QLineEdit *field = m_fields.value(m_model->triggerEntries().last().id))
                field->setFocus();
        }
    });
    header->addWidget(m_addWord);
    auto *reset = new QPushButton(QStringLiteral("Reset defaults"), block);
    connect(reset, &QPushButton::clicked, m_model, &VoiceWakeSettingsModel::resetDefaults);
    header->addWidget(reset);
    rows->addLayout(header);

    m_triggerList = new QFrame(block);
    m_triggerList->setObjectName(QStringLiteral("voiceWakeTriggerList"));
    m_triggerList->setMinimumHeight(180);
    m_triggerList->setBackgroundRole(QPalette::Base);
    // The fields' colour of the pane's own palette, under the words and icons drawn in it.
    PaletteStyleSheet::set(m_triggerList, [](const QPalette &around) {
        return QStringLiteral("#voiceWakeTriggerList { border: 1px solid rgba(128,128,128,0.35); "
                              "border-radius: 6px; background: %1; }")
            .arg(around.color(QPalette::Base).name());
    });
    auto *listLayout = new QVBoxLayout(m_triggerList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_triggerRows = new QVBoxLayout;
    m_triggerRows->setSpacing(0);
    listLayout->addLayout(m_triggerRows);
    listLayout->addStretch(1);
    rows->addWidget(m_triggerList);
    rows->addWidget(
        footnoteLabel(QStringLiteral("Vantrel reacts when any trigger appears in a transcription. Keep them "
                                     "short to avoid false positives."),
            block));
    return block;
}

void VoiceWakeSettings::rebuildTriggerRows()
{
    while (QLayoutItem *item = m_triggerRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_fields.clear();
    const auto &entries = m_model->triggerEntries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QUuid id = entries[i].id;
        auto *row = new QWidget(m_triggerList);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(8);
        auto *field = new QLineEdit(entries[i].value, row);
        field->setPlaceholderText(QStringLiteral("Wake word"));
        field->setAccessibleName(QStringLiteral("Wake word"));
        connect(field, &QLineEdit::textEdited, this, [this, id](const QString &text) {
            m_model->setEntryValue(id, text);
            refreshAddWord();
        });
        connect(field, &QLineEdit::returnPressed, m_model, &VoiceWakeSettingsModel::syncTriggerEntriesToState);
        auto *remove = new QToolButton(row);
        remove->setIcon(glyph(this, QStringLiteral("trash")));
        remove->setAutoRaise(true);
        remove->setFixedWidth(24);
        remove->setToolTip(QStringLiteral("Remove trigger word"));
        remove->setAccessibleName(QStringLiteral("Remove trigger word"));
        connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeWord(id); });
        layout->addWidget(field, 1);
        layout->addWidget(remove);
        m_triggerRows->addWidget(row);
        m_fields.insert(id, field);
        if (i + 1 < entries.size()) {
            auto *divider = new QFrame(m_triggerList);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.3);"));
            m_triggerRows->addWidget(divider);
        }
    }
    refreshAddWord();
    refreshTest();
}

void VoiceWakeSettings::refreshAddWord()
{
    m_addWord->setEnabled(m_model->canAddWord());
}

} // namespace vantrel
