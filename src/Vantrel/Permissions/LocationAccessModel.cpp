#include "LocationAccessModel.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"
#include "VantrelKit/Async/Detached.h"

namespace vantrel {

namespace {

QString titleOf(VantrelLocationMode mode)
{
    switch (mode) {
    case VantrelLocationMode::off:
        return QStringLiteral("Off");
    case VantrelLocationMode::whileUsing:
        return QStringLiteral("While Using");
    case VantrelLocationMode::always:
        return QStringLiteral("Always");
    }
    return {};
}

} // namespace

const QString LocationAccessModel::modeKey = AppDefaultsKeys::locationMode;
const QString LocationAccessModel::preciseKey = AppDefaultsKeys::locationPreciseEnabled;

LocationAccessModel::LocationAccessModel(std::shared_ptr<UserDefaults> defaults, Request request, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_request(std::move(request))
    , m_lastMode(protocol::rawValue(VantrelLocationMode::off))
{
}

QList<LocationAccessModel::ModeOption> LocationAccessModel::modeOptions()
{
    QList<ModeOption> options;
    for (const VantrelLocationMode mode : VantrelLocationModeList::allCases)
        options.append({ mode, titleOf(mode) });
    return options;
}

LocationAccessModel::Request LocationAccessModel::liveRequest()
{
    return [](bool always) { return LocationPermissionRequester::shared().request(always); };
}

QString LocationAccessModel::locationModeRaw() const
{
    const QString off = protocol::rawValue(VantrelLocationMode::off);
    return m_defaults ? m_defaults->string(modeKey).value_or(off) : off;
}

std::optional<VantrelLocationMode> LocationAccessModel::locationMode() const
{
    return protocol::enumFromRaw<VantrelLocationMode>(locationModeRaw());
}

bool LocationAccessModel::preciseEnabled() const
{
    return m_defaults ? m_defaults->storedBool(preciseKey).value_or(true) : true;
}

bool LocationAccessModel::preciseAvailable() const
{
    const auto mode = locationMode();
    return mode == VantrelLocationMode::whileUsing || mode == VantrelLocationMode::always;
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
    // A text that is none of the modes asks nothing.
    const auto known = protocol::enumFromRaw<VantrelLocationMode>(mode);
    if (!known)
        return;
    runDetached(apply(QPointer<LocationAccessModel>(this), *known, previous),
        QStringLiteral("Location: apply the access mode"));
}

void LocationAccessModel::setLocationMode(VantrelLocationMode mode)
{
    setLocationModeRaw(protocol::rawValue(mode));
}

QCoro::Task<void> LocationAccessModel::apply(
    QPointer<LocationAccessModel> self, VantrelLocationMode mode, QString previous)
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

QCoro::Task<bool> LocationAccessModel::requestLocationAuthorization(VantrelLocationMode mode)
{
    if (mode == VantrelLocationMode::off)
        co_return true;
    const bool always = mode == VantrelLocationMode::always;
    const Request request = m_request;
    if (!request)
        co_return false;
    const LocationAuthorization status = co_await request(always);
    co_return LocationPermissionRequester::satisfies(status, always);
}

} // namespace vantrel
