#include "Vantrel/Onboarding/Widgets/OnboardingVoiceInputPage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingServiceRows.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/TextScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A key cap: the character at 30 points, semibold, on a faint rounded plate with a thin edge.
class KeyCap : public QWidget
{
public:
    KeyCap(QString text, int horizontalPadding)
        : m_text(std::move(text))
    {
        m_font = font();
        m_font.setPixelSize(TextScale::pixels(30));
        m_font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(m_font);
        setFixedSize(metrics.horizontalAdvance(m_text) + 2 * horizontalPadding, metrics.height() + 16);
        setAccessibleName(m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(plate, QColor(255, 255, 255, 20));
        painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
        painter.drawPath(plate);
        painter.setFont(m_font);
        painter.setPen(VantrelTheme::textPrimary());
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

} // namespace

OnboardingVoiceInputPage::OnboardingVoiceInputPage(
    AppState &state, std::function<QList<AudioInputDevice>()> microphones, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_microphones(std::move(microphones))
    , m_picker(new QComboBox)
    , m_handsFree(new QCheckBox)
    , m_hint(new QWidget)
{
    setObjectName(QStringLiteral("OnboardingVoiceInputPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Talk to Vantrel")));
    column->addWidget(
        OnboardingChrome::pageSubtitle(QStringLiteral("Press Ctrl+J anytime to talk to Vantrel with your voice.")));
    auto *card = new OnboardingCard(16, 20);

    // The shortcut picture.
    auto *shortcut = new QWidget;
    auto *shortcutColumn = new QVBoxLayout(shortcut);
    shortcutColumn->setContentsMargins(0, 8, 0, 8);
    shortcutColumn->setSpacing(12);
    auto *keys = new QHBoxLayout;
    keys->setSpacing(10);
    keys->addStretch(1);
    keys->addWidget(new KeyCap(QStringLiteral("Ctrl"), 14));
    keys->addWidget(
        OnboardingChrome::label(QStringLiteral("+"), "title2", VantrelTheme::textSecondary(), QFont::Medium));
    keys->addWidget(new KeyCap(QStringLiteral("J"), 16));
    keys->addStretch(1);
    shortcutColumn->addLayout(keys);
    QLabel *anywhere = OnboardingChrome::label(
        QStringLiteral("Press Ctrl+J from anywhere on your computer"), "subheadline", VantrelTheme::textSecondary());
    anywhere->setAlignment(Qt::AlignHCenter);
    shortcutColumn->addWidget(anywhere);
    card->column()->addWidget(shortcut);
    card->column()->addWidget(OnboardingChrome::divider());

    // The microphone.
    auto *mic = new QVBoxLayout;
    mic->setSpacing(8);
    mic->addWidget(
        OnboardingChrome::label(QStringLiteral("Microphone"), "body", VantrelTheme::textPrimary(), QFont::DemiBold));
    m_picker->setAccessibleName(QStringLiteral("Microphone"));
    m_picker->setMaximumWidth(280);
    m_picker->setMinimumWidth(220);
    mic->addWidget(m_picker, 0, Qt::AlignLeft);
    QLabel *note
        = OnboardingChrome::label(QStringLiteral("You can also hold Right Option to talk, or press Control-J."),
            "caption", VantrelTheme::textMuted());
    note->setWordWrap(true);
    mic->addWidget(note);
    card->column()->addLayout(mic);
    card->column()->addWidget(OnboardingChrome::divider());

    // Hands-free mode.
    auto *handsFree = new QVBoxLayout;
    handsFree->setSpacing(8);
    auto *toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(8);
    m_handsFree->setAccessibleName(QStringLiteral("Hands-free mode"));
    m_handsFree->setCursor(Qt::PointingHandCursor);
    toggleRow->addWidget(m_handsFree, 0, Qt::AlignTop);
    auto *toggleTexts = new QVBoxLayout;
    toggleTexts->setSpacing(2);
    QLabel *toggleTitle = OnboardingChrome::label(
        QStringLiteral("Hands-free mode"), "body", VantrelTheme::textPrimary(), QFont::DemiBold);
    toggleTitle->setBuddy(m_handsFree);
    toggleTexts->addWidget(toggleTitle);
    QLabel *toggleDetail
        = OnboardingChrome::label(QStringLiteral("Say a wake phrase to start talking without pressing anything."),
            "caption", VantrelTheme::textSecondary());
    toggleDetail->setWordWrap(true);
    toggleTexts->addWidget(toggleDetail);
    toggleRow->addLayout(toggleTexts, 1);
    handsFree->addLayout(toggleRow);
    auto *hint = new QHBoxLayout(m_hint);
    hint->setContentsMargins(4, 0, 0, 0);
    hint->setSpacing(8);
    auto *bubble = new QLabel;
    bubble->setPixmap(
        OnboardingServiceGlyph::pixmap(QStringLiteral("quote.bubble.fill"), 12, VantrelTheme::accent(), 2.0));
    hint->addWidget(bubble);
    hint->addWidget(OnboardingChrome::label(
        QStringLiteral("Try saying: “Hey Vantrel” or “OK Vantrel”"), "caption", VantrelTheme::textMuted()));
    hint->addStretch(1);
    handsFree->addWidget(m_hint);
    card->column()->addLayout(handsFree);
    column->addWidget(card);
    column->addStretch(1);

    m_handsFree->setChecked(m_state.plinderEnabled());
    m_hint->setVisible(m_state.plinderEnabled());
    connect(m_handsFree, &QCheckBox::toggled, this, [this](bool on) {
        if (m_state.plinderEnabled() != on)
            m_state.setPlinderEnabled(on);
    });
    connect(&m_state, &AppState::plinderEnabledChanged, this, [this] {
        const QSignalBlocker blocker(m_handsFree);
        m_handsFree->setChecked(m_state.plinderEnabled());
        m_hint->setVisible(m_state.plinderEnabled());
    });
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString uid = m_picker->itemData(index).toString();
        if (m_state.voiceWakeMicID() != uid)
            m_state.setVoiceWakeMicID(uid);
    });
    connect(&m_state, &AppState::voiceWakeMicIDChanged, this, &OnboardingVoiceInputPage::syncPicker);
    loadVoiceInputMics();
}

void OnboardingVoiceInputPage::loadVoiceInputMics()
{
    m_mics.clear();
    if (m_microphones) {
        for (const AudioInputDevice &device : m_microphones())
            m_mics.append({ device.uid, device.name });
    }
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("System default"), QString());
    for (const OnboardingMicItem &item : m_mics)
        m_picker->addItem(item.name, item.uid);
    syncPicker();
}

void OnboardingVoiceInputPage::syncPicker()
{
    const QSignalBlocker blocker(m_picker);
    // A stored id of an input that is gone matches no entry: nothing is selected.
    const QString id = m_state.voiceWakeMicID();
    int index = -1;
    for (int i = 0; i < m_picker->count(); ++i) {
        if (m_picker->itemData(i).toString() == id) {
            index = i;
            break;
        }
    }
    m_picker->setCurrentIndex(index);
}

} // namespace vantrel
