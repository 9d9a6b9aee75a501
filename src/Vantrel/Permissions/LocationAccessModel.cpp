#include "LocationAccessModel.h"

#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel {

const QString LocationAccessModel::modeKey = QStringLiteral("vantrel.locationMode");
const QString LocationAccessModel::preciseKey = QStringLiteral("vantrel.locationPreciseEnabled");
const QString LocationAccessModel::modeOff = QStringLiteral("off");
const QString LocationAccessModel::modeWhileUsing = QStringLiteral("whileUsing");
const QString LocationAccessModel::modeAlways = QStringLiteral("always");

LocationAccessModel::LocationAccessModel(std::shared_ptr<UserDefaults> defaults, Request request, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_request(std::move(request))
{
}

LocationAccessModel::Request LocationAccessModel::liveRequest()
{
    return [](bool always) { return LocationPermissionRequester::shared().request(always); };
}

QString LocationAccessModel::locationModeRaw() const
{
    return m_defaults ? m_defaults->string(modeKey).value_or(modeOff) : modeOff;
}

bool LocationAccessModel::preciseEnabled() const
{
    return m_defaults ? m_defaults->storedBool(preciseKey).value_or(true) : true;
}

bool LocationAccessModel::preciseAvailable() const
{
    const QString mode = locationModeRaw();
    return mode == modeWhileUsing || mode == modeAlways;
}

void LocationAccessModel::shown()
{
    m_lastMode = locationModeRaw();
}

void LocationAccessModel::setPreciseEnabled(bool enabled)
{
    if (!m_defaults || preciseEnabled() == enabled)
        return;
    m_defaults->setBool(preciseKey, enabled);
    Q_EMIT preciseEnabledChanged();
}

void LocationAccessModel::setLocationModeRaw(const QString &mode)
{
    if (!m_defaults || mode == locationModeRaw())
        return;
    m_defaults->setString(modeKey, mode);
    const QString previous = m_lastMode;
    m_lastMode = mode;
    Q_EMIT locationModeChanged();
    if (mode != modeOff && mode != modeWhileUsing && mode != modeAlways)
        return;
    apply(QPointer<LocationAccessModel>(this), mode, previous);
}

QCoro::Task<void> LocationAccessModel::apply(QPointer<LocationAccessModel> self, QString mode, QString previous)
{
    const bool allowed = co_await self->requestLocationAuthorization(mode);
    if (!self)
        co_return;
    if (!allowed) {
        // Reverting is a change of its own, handled like any other.
        self->m_lastMode = previous;
        self->setLocationModeRaw(previous);
    }
    Q_EMIT self->modeRequestFinished(allowed);
}

QCoro::Task<bool> LocationAccessModel::requestLocationAuthorization(QString mode)
{
    if (mode == modeOff)
        co_return true;
    const bool always = mode == modeAlways;
    const Request request = m_request;
    if (!request)
        co_return false;
    const LocationAuthorization status = co_await request(always);
    co_return LocationPermissionRequester::satisfies(status, always);
}

} // namespace vantrel
