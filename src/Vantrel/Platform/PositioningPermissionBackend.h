#pragma once
// Location: granted when Qt Positioning has a source (GeoClue on a desktop) that does not
// refuse access within the time limit: a position, or no answer yet, counts as allowed; an
// access, closed or unknown-source error as refused. Overlapping questions share one answer.
//
// Each question starts a position request, and a source that stays silent holds it for the
// whole time limit. Made with a `RememberUntil`, the answer is kept until it reports a change
// that may alter it (the live one: the location service coming or going on the system bus, or
// the desktop's settings database being written, where the location switch lives).
//
// Made with an `AnswerWithoutSource` that knows the answer, no source is made: Qt's GeoClue
// source loads a plugin and much of Qt Positioning (about 0.3 MiB resident for good). The live
// one knows it when there is no system bus: Qt's source then cannot reach GeoClue and stays
// silent, which counts as allowed at the time limit; that answer is given at once instead.

#include "PermissionBackend.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QGeoPositionInfoSource;

namespace vantrel {

class PositioningPermissionBackend final : public QObject, public PermissionBackend
{
    Q_OBJECT
public:
    // Makes the source (parented to the given object); nullptr when there is none.
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;
    static SourceFactory defaultSource();
    // Sets up, under the given object, what calls the given function at each change that may
    // alter the answer.
    using RememberUntil = std::function<void(QObject *context, std::function<void()> changed)>;
    static RememberUntil locationSettingsChange();
    // The answer when it is known without making a source; none otherwise.
    using AnswerWithoutSource = std::function<std::optional<bool>()>;
    // Allowed while the given bus (the live one: the system bus, which Qt's source uses) is
    // not connected; none while it is.
    static AnswerWithoutSource allowedWithoutBus(QDBusConnection bus);

    explicit PositioningPermissionBackend(SourceFactory factory = defaultSource(), int timeoutMs = 3000,
        RememberUntil rememberUntil = {}, AnswerWithoutSource answerWithoutSource = {});
    ~PositioningPermissionBackend() override;

    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override { return m_answer; }
    void cancelPending() override;

private:
    SourceFactory m_factory;
    int m_timeoutMs;
    QPointer<QGeoPositionInfoSource> m_source;
    bool m_sourceTried = false;
    std::shared_ptr<AsyncPromise<bool>> m_pending;
    // Holds the pending check's connections and time limit.
    QPointer<QObject> m_pendingContext;
    RememberUntil m_rememberUntil;
    AnswerWithoutSource m_answerWithoutSource;
    bool m_watching = false;
    std::optional<bool> m_answer;
    quint64 m_generation = 0;
};

} // namespace vantrel
