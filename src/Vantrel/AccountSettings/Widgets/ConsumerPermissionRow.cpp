#include "Vantrel/AccountSettings/Widgets/ConsumerPermissionRow.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/PermissionBackend.h"
#include "VantrelKit/Async/Detached.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const QColor orange(255, 159, 10);

QCoro::Task<void> checkBackend(
    QPointer<ConsumerPermissionRow> row, std::shared_ptr<PermissionBackend> backend, std::function<void(bool)> apply)
{
    const bool granted = co_await backend->granted();
    if (row)
        apply(granted);
}

} // namespace

ConsumerPermissionRow::Texts ConsumerPermissionRow::texts(Capability capability)
{
    switch (capability) {
    case Capability::appleScript:
        return { QStringLiteral("Automation"), QStringLiteral("Lets Vantrel control apps on your computer"),
            QStringLiteral("gearshape.fill") };
    case Capability::notifications:
        return { QStringLiteral("Notifications"), QStringLiteral("Needed for reminders"), QStringLiteral("bell.fill") };
    case Capability::accessibility:
        return { QStringLiteral("Accessibility"),
            QStringLiteral("Toggle off/on in your desktop's settings after updates"),
            QStringLiteral("hand.raised.fill") };
    case Capability::screenRecording:
        return { QStringLiteral("Screen Recording"), QStringLiteral("Lets Vantrel see what\u2019s on your screen"),
            QStringLiteral("rectangle.inset.filled.and.person.filled") };
    case Capability::microphone:
        return { QStringLiteral("Microphone"), QStringLiteral("Needed for voice input"), QStringLiteral("mic.fill") };
    case Capability::speechRecognition:
        return { QStringLiteral("Speech Recognition"), QStringLiteral("Needed for voice recognition"),
            QStringLiteral("waveform") };
    case Capability::camera:
        return { QStringLiteral("Camera"), QStringLiteral("Lets Vantrel take photos when you ask"),
            QStringLiteral("camera.fill") };
    default:
        return { QStringLiteral("Permission"), QString(), QStringLiteral("lock.fill") };
    }
}

ConsumerPermissionRow::ConsumerPermissionRow(
    Capability capability, bool granted, Dependencies dependencies, QWidget *parent)
    : RowButton(parent)
    , m_capability(capability)
    , m_deps(std::move(dependencies))
    , m_granted(granted)
{
    const Texts t = texts(capability);
    m_glyph = new GlyphLabel(t.icon, 14, orange);
    rowLayout()->addWidget(m_glyph);
    auto *column = new QVBoxLayout();
    column->setSpacing(1);
    column->addWidget(AccountRowStyle::label(t.title, Qt::white, 0, 500));
    m_subtitle = AccountRowStyle::label(QString(), VantrelTheme::textMuted(), -2, 400);
    column->addWidget(m_subtitle);
    rowLayout()->addLayout(column);
    rowLayout()->addStretch(1);
    m_trailingText = AccountRowStyle::label(QStringLiteral("Click to enable"), orange, -2, 500);
    m_trailingCheck = new GlyphLabel(QStringLiteral("checkmark.circle.fill"), 14, AccountRowStyle::systemGreen());
    rowLayout()->addWidget(m_trailingText);
    rowLayout()->addWidget(m_trailingCheck);
    setAccessibleName(t.title);
    redraw();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_granted)
            requestOrOpenSettings();
    });
    if (m_deps.followApplicationState) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && isVisible())
                    refreshPermission();
            });
        }
    }
}

void ConsumerPermissionRow::showEvent(QShowEvent *event)
{
    RowButton::showEvent(event);
    refreshPermission();
}

void ConsumerPermissionRow::setGranted(bool granted)
{
    if (m_granted == granted)
        return;
    m_granted = granted;
    redraw();
    Q_EMIT grantedChanged();
}

void ConsumerPermissionRow::redraw()
{
    const Texts t = texts(m_capability);
    const QColor green = AccountRowStyle::systemGreen();
    m_glyph->setSymbol(t.icon, m_granted ? green : orange);
    m_subtitle->setText(m_granted ? QStringLiteral("Granted") : t.subtitle);
    // Full strength: the small text faded to 70 % fell below 4.5:1 on the card.
    AccountRowStyle::setColor(m_subtitle, m_granted ? green : VantrelTheme::textMuted());
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    m_trailingText->setVisible(!m_granted);
    m_trailingCheck->setVisible(m_granted);
    setCursor(m_granted ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void ConsumerPermissionRow::refreshPermission()
{
    switch (m_capability) {
    case Capability::appleScript:
        setGranted(m_deps.appleScriptGranted && m_deps.appleScriptGranted());
        return;
    case Capability::notifications:
    case Capability::accessibility:
    case Capability::screenRecording:
    case Capability::microphone:
    case Capability::speechRecognition:
    case Capability::camera: {
        if (!m_deps.backend)
            return;
        // When two checks overlap, the later one decides.
        const int check = ++*m_checks;
        const std::shared_ptr<int> checks = m_checks;
        QPointer<ConsumerPermissionRow> self(this);
        runDetached(checkBackend(self, m_deps.backend,
                        [self, check, checks](bool granted) {
                            if (self && *checks == check)
                                self->setGranted(granted);
                        }),
            QStringLiteral("Permissions: check the backend"));
        return;
    }
    default:
        return;
    }
}

void ConsumerPermissionRow::requestOrOpenSettings()
{
    if (m_capability == Capability::location)
        return;
    if (m_deps.openSettings)
        m_deps.openSettings(m_capability);
}

} // namespace vantrel
