#include "Vantrel/Platform/ReduceMotionSetting.h"

#include "Vantrel/Platform/ProcessRunner.h"
#include "Vantrel/Platform/SystemPrograms.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace vantrel {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");

// The portal's Read wraps the value in a second variant; ReadOne does not.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QCoro::Task<void> askGsettings(std::function<void(std::optional<bool>)> done)
{
    const std::optional<QString> program = SystemPrograms::find(QStringLiteral("gsettings"));
    if (!program) {
        done(std::nullopt);
        co_return;
    }
    ProcessSpec spec;
    spec.program = *program;
    spec.arguments = { QStringLiteral("get"), gnomeGroup, gnomeKey };
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.timeout = std::chrono::milliseconds(3000);
    spec.outputCap = 4096;
    const ProcessOutcome outcome = co_await ProcessRunner::system().run(std::move(spec));
    done(outcome.succeeded() ? DesktopReduceMotionSetting::fromGsettingsOutput(outcome.standardOutput) : std::nullopt);
}

} // namespace

ReduceMotionSetting &ReduceMotionSetting::shared()
{
    return SharedInstance<ReduceMotionSetting>::get();
}

DesktopReduceMotionSetting::Options DesktopReduceMotionSetting::live()
{
    Options options;
    options.readGsettings = [](std::function<void(std::optional<bool>)> done) {
        runDetached(askGsettings(std::move(done)), QStringLiteral("Reduce motion: read the desktop setting"));
    };
    return options;
}

DesktopReduceMotionSetting::DesktopReduceMotionSetting(Options options, QObject *parent)
    : ReduceMotionSetting(parent)
    , m_options(std::move(options))
    , m_bus(m_options.bus.value_or(QDBusConnection::sessionBus()))
{
    if (!m_bus.isConnected()) {
        readWithoutPortal();
        return;
    }
    m_bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QDBusMessage)));
    readPortal(gnomeGroup, gnomeKey, true);
    readPortal(kdeGroup, kdeKey, true);
}

bool DesktopReduceMotionSetting::reduceMotion() const
{
    return m_gnome.value_or(false) || m_kde.value_or(false);
}

std::optional<bool> DesktopReduceMotionSetting::fromGnome(const QVariant &enableAnimations)
{
    const QVariant value = unwrapped(enableAnimations);
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return !value.toBool();
}

std::optional<bool> DesktopReduceMotionSetting::fromKde(const QVariant &factor)
{
    bool ok = false;
    const double value = unwrapped(factor).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value <= 0;
}

std::optional<bool> DesktopReduceMotionSetting::fromGsettingsOutput(const QByteArray &output)
{
    const QByteArray word = output.trimmed();
    if (word == "true")
        return false;
    if (word == "false")
        return true;
    return std::nullopt;
}

void DesktopReduceMotionSetting::readPortal(const QString &group, const QString &key, bool oneValue)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, portalInterface, oneValue ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key, oneValue](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                apply(group, reply.arguments().constFirst());
                return;
            }
            const QString error = reply.errorName();
            // An older portal has only Read.
            if (oneValue && error == QDBusError::errorString(QDBusError::UnknownMethod)) {
                readPortal(group, key, false);
                return;
            }
            // A portal that does not know the key (the other desktop's) has nothing to say; no
            // portal at all leaves the desktop's own stores.
            if (error != QStringLiteral("org.freedesktop.portal.Error.NotFound"))
                readWithoutPortal();
        });
}

void DesktopReduceMotionSetting::readWithoutPortal()
{
    if (m_fallbackRead)
        return;
    m_fallbackRead = true;
    QString path = m_options.kdeGlobalsPath;
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals");
    const QSettings kde(path, QSettings::IniFormat);
    if (kde.contains(QStringLiteral("KDE/AnimationDurationFactor")))
        set(m_kde, fromKde(kde.value(QStringLiteral("KDE/AnimationDurationFactor"))));
    if (m_options.readGsettings) {
        QPointer<DesktopReduceMotionSetting> self(this);
        m_options.readGsettings([self](std::optional<bool> reduce) {
            if (self)
                self->set(self->m_gnome, reduce);
        });
    }
}

void DesktopReduceMotionSetting::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 3)
        return;
    const QString group = arguments.at(0).toString();
    const QString key = arguments.at(1).toString();
    if ((group == gnomeGroup && key == gnomeKey) || (group == kdeGroup && key == kdeKey))
        apply(group, arguments.at(2));
}

void DesktopReduceMotionSetting::apply(const QString &group, const QVariant &value)
{
    if (group == gnomeGroup)
        set(m_gnome, fromGnome(value));
    else if (group == kdeGroup)
        set(m_kde, fromKde(value));
}

void DesktopReduceMotionSetting::set(std::optional<bool> &slot, std::optional<bool> value)
{
    const bool before = reduceMotion();
    slot = value;
    if (reduceMotion() != before)
        Q_EMIT changed();
}

} // namespace vantrel
