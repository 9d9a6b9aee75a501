#pragma once
// Whether the desktop asks for less motion: GNOME's "enable-animations" switched off, or KDE's
// animation speed factor at 0 ("instant"). Read from the settings portal
// (org.freedesktop.portal.Settings, which both desktops serve and which tells of changes);
// without a portal, from GSettings through the gsettings tool and from KDE's kdeglobals file,
// once. Ornamental motion (the chat's typing dots) holds still while it is on. Main thread only.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class ReduceMotionSetting : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool reduceMotion() const = 0;

    // The app's, which the composition root makes (the desktop's) and installs.
    static ReduceMotionSetting &shared();

Q_SIGNALS:
    void changed();
};

// A setting that says what it is told.
class FixedReduceMotionSetting final : public ReduceMotionSetting
{
    Q_OBJECT
public:
    explicit FixedReduceMotionSetting(bool reduce = false)
        : m_reduce(reduce)
    {
    }
    bool reduceMotion() const override { return m_reduce; }
    void set(bool reduce)
    {
        if (reduce == m_reduce)
            return;
        m_reduce = reduce;
        Q_EMIT changed();
    }

private:
    bool m_reduce;
};

class DesktopReduceMotionSetting final : public ReduceMotionSetting
{
    Q_OBJECT
public:
    struct Options
    {
        // The session bus unless given.
        std::optional<QDBusConnection> bus;
        // Without a portal: GNOME's value through gsettings (none: not asked) and KDE's file
        // (empty: $XDG_CONFIG_HOME/kdeglobals).
        std::function<void(std::function<void(std::optional<bool> reduce)>)> readGsettings;
        QString kdeGlobalsPath;
    };
    // The portal, gsettings from the system folders and the user's kdeglobals.
    static Options live();

    explicit DesktopReduceMotionSetting(Options options, QObject *parent = nullptr);
    bool reduceMotion() const override;

    // ---- the rules, for tests ----
    // GNOME's org.gnome.desktop.interface enable-animations: reduce when false.
    static std::optional<bool> fromGnome(const QVariant &enableAnimations);
    // KDE's kdeglobals [KDE] AnimationDurationFactor: reduce when 0 (or less).
    static std::optional<bool> fromKde(const QVariant &factor);
    // What `gsettings get org.gnome.desktop.interface enable-animations` prints.
    static std::optional<bool> fromGsettingsOutput(const QByteArray &output);

private Q_SLOTS:
    // Takes the whole message and reads its arguments itself: a slot typed (QString, QString,
    // QDBusVariant) was never called for the portal's "ssv" signal here.
    void settingChanged(const QDBusMessage &message);

private:
    void readPortal(const QString &group, const QString &key, bool oneValue);
    void readWithoutPortal();
    void apply(const QString &group, const QVariant &value);
    void set(std::optional<bool> &slot, std::optional<bool> value);

    Options m_options;
    QDBusConnection m_bus;
    std::optional<bool> m_gnome;
    std::optional<bool> m_kde;
    bool m_fallbackRead = false;
};

} // namespace vantrel
