#pragma once
// Location: granted when Qt Positioning has a source (GeoClue on a desktop) that does not
// refuse access within the time limit: a position, or no answer yet, counts as allowed; an
// access, closed or unknown-source error as refused. Overlapping questions share one answer.

#include "PermissionBackend.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QGeoPositionInfoSource;

namespace vantrel {

class PositioningPermissionBackend final : public QObject, public PermissionBackend
{
    Q_OBJECT
public:
    // Makes the source (parented to the given object); nullptr when there is none.
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;
    static SourceFactory defaultSource();

    explicit PositioningPermissionBackend(SourceFactory factory = defaultSource(), int timeoutMs = 3000);
    ~PositioningPermissionBackend() override;

    QCoro::Task<bool> granted() override;
    void cancelPending() override;

private:
    SourceFactory m_factory;
    int m_timeoutMs;
    QPointer<QGeoPositionInfoSource> m_source;
    bool m_sourceTried = false;
    std::shared_ptr<AsyncPromise<bool>> m_pending;
    // Holds the pending check's connections and time limit.
    QPointer<QObject> m_pendingContext;
};

} // namespace vantrel
