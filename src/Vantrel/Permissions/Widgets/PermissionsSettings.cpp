#include "PermissionsSettings.h"

#include "PermissionPalette.h"
#include "PermissionStatusList.h"

#include "Vantrel/Permissions/PermissionMonitor.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/ReadableColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QLabel *wrappingLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The identity warning: yellow text on a faint rounded panel.
class WarningPanel final : public QLabel
{
public:
    WarningPanel(const QString &text, QWidget *parent)
        : QLabel(parent)
    {
        // Outside text, shown as it is.
        setTextFormat(Qt::PlainText);
        setText(QStringLiteral("⚠ ") + text);
        setWordWrap(true);
        setContentsMargins(10, 10, 10, 10);
        restyle();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_restyling)
            restyle();
    }
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = panelFill(parentWidget() ? parentWidget()->palette() : palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    static QColor panelFill(const QPalette &palette)
    {
        QColor fill = PermissionPalette::secondary(palette);
        fill.setAlphaF(0.12);
        return fill;
    }
    void restyle()
    {
        m_restyling = true;
        // Readable on the panel's fill, which shades the window towards the text.
        const QPalette &around = parentWidget() ? parentWidget()->palette() : palette();
        const QColor window = around.color(QPalette::Window);
        PermissionPalette::setForeground(this,
            ReadableColors::onBackgrounds(
                PermissionPalette::yellow(around), { window, ReadableColors::over(panelFill(around), window) }));
        m_restyling = false;
    }
    bool m_restyling = false;
};

} // namespace

PermissionsSettings::PermissionsSettings(Inputs inputs, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The column follows the pane's width; it scrolls up and down only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);

    if (inputs.systemRunSettings) {
        inputs.systemRunSettings->setParent(content);
        layout->addWidget(inputs.systemRunSettings);
    }

    auto *intro = wrappingLabel(QStringLiteral("Allow these so Vantrel can notify and capture when needed."), content);
    intro->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(intro);

    if (inputs.permissionIdentityIssue) {
        m_warning = new WarningPanel(*inputs.permissionIdentityIssue, content);
        layout->addWidget(m_warning);
    }

    m_list = new PermissionStatusList(inputs.status, std::move(inputs.grantFlow), content);
    m_list->setContentsMargins(2, 6, 2, 6);
    layout->addWidget(m_list);

    m_location = new LocationAccessModel(inputs.defaults, std::move(inputs.locationRequest), this);
    layout->addWidget(buildLocationSettings(content));

    m_restart = new QPushButton(QStringLiteral("Restart onboarding"), content);
    connect(m_restart, &QPushButton::clicked, this, [show = inputs.showOnboarding] {
        if (show)
            show();
    });
    auto *restartRow = new QHBoxLayout;
    restartRow->addWidget(m_restart);
    restartRow->addStretch(1);
    layout->addLayout(restartRow);
    layout->addStretch(1);
    scroll->setWidget(content);
}

QWidget *PermissionsSettings::buildLocationSettings(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(wrappingLabel(QStringLiteral("Location Access"), box));

    m_picker = new QComboBox(box);
    m_picker->setAccessibleName(QStringLiteral("Location Access"));
    // Each choice carries the mode's stored text.
    for (const LocationAccessModel::ModeOption &option : LocationAccessModel::modeOptions())
        m_picker->addItem(option.title, protocol::rawValue(option.mode));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);

    m_precise = new QCheckBox(QStringLiteral("Precise Location"), box);
    layout->addWidget(m_precise);

    auto *note = wrappingLabel(
        QStringLiteral("Always may require your desktop's settings to approve background location."), box);
    note->setFont(PermissionPalette::footnoteFont(font()));
    PermissionPalette::setForeground(note, PermissionPalette::tertiary(palette()));
    layout->addWidget(note);

    connect(m_picker, &QComboBox::activated, this,
        [this](int index) { m_location->setLocationModeRaw(m_picker->itemData(index).toString()); });
    connect(m_precise, &QCheckBox::toggled, this, [this](bool on) { m_location->setPreciseEnabled(on); });
    connect(m_location, &LocationAccessModel::locationModeChanged, this, &PermissionsSettings::syncLocation);
    connect(m_location, &LocationAccessModel::preciseEnabledChanged, this, &PermissionsSettings::syncLocation);
    syncLocation();
    return box;
}

void PermissionsSettings::syncLocation()
{
    const QString mode = m_location->locationModeRaw();
    const int index = m_picker->findData(mode);
    // A stored text that is none of the modes selects nothing.
    m_picker->setCurrentIndex(index);
    const QSignalBlocker block(m_precise);
    m_precise->setChecked(m_location->preciseEnabled());
    m_precise->setEnabled(m_location->preciseAvailable());
}

void PermissionsSettings::setStatus(const PermissionStatusMap &status)
{
    m_list->setStatus(status);
}

void PermissionsSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_location->shown();
    syncLocation();
    Q_EMIT shown();
}

void PermissionsSettings::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT hidden();
}

PermissionsSettings *PermissionsSettings::makeLive(
    std::function<void()> showOnboarding, QWidget *parent, QWidget *systemRunSettings)
{
    PermissionMonitor &monitor = PermissionMonitor::shared();
    Inputs inputs;
    inputs.status = monitor.status();
    inputs.grantFlow = PermissionGrantFlow::live(
        []() -> QCoro::Task<void> { co_await PermissionMonitor::shared().checkStatus(true); });
    inputs.showOnboarding = std::move(showOnboarding);
    inputs.defaults = UserDefaults::standard();
    inputs.locationRequest = LocationAccessModel::liveRequest();
    inputs.systemRunSettings = systemRunSettings;
    auto *pane = new PermissionsSettings(std::move(inputs), parent);
    connect(&monitor, &PermissionMonitor::statusChanged, pane, [pane, &monitor] { pane->setStatus(monitor.status()); });
    // Registered while visible; a pane destroyed while shown gives its registration back.
    auto registered = std::make_shared<bool>(false);
    const auto leave = [&monitor, registered] {
        if (std::exchange(*registered, false))
            monitor.unregisterObserver();
    };
    connect(pane, &PermissionsSettings::shown, &monitor, [&monitor, registered] {
        if (!std::exchange(*registered, true))
            monitor.registerObserver();
    });
    connect(pane, &PermissionsSettings::hidden, &monitor, leave);
    connect(pane, &QObject::destroyed, &monitor, leave);
    return pane;
}

} // namespace vantrel
