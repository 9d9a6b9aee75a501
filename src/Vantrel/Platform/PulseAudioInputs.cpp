#include "Vantrel/Platform/PulseAudioInputs.h"

#include "Vantrel/Platform/MediaDeviceThread.h"
#include "Vantrel/Platform/PathChangeWatch.h"

#include <pulse/pulseaudio.h>

#include <atomic>

namespace vantrel {

namespace {

// One listing's answers, filled on libpulse's thread while the asking thread waits.
struct Listing
{
    pa_threaded_mainloop *loop = nullptr;
    QByteArray defaultSource;
    QList<AudioInputDeviceInfo> inputs;
};

void serverInfoArrived(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (info && info->default_source_name)
        listing->defaultSource = QByteArray(info->default_source_name);
}

void sourceInfoArrived(pa_context *, const pa_source_info *info, int last, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    // A sink's monitor records what is played, not a microphone (Qt leaves them out too).
    if (last != 0 || !info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    listing->inputs.append({ QString::fromUtf8(info->name),
        QString::fromUtf8(info->description ? info->description : info->name), int(info->sample_spec.channels) });
}

// Wakes the asking thread once an operation has ended (answered, or cancelled with the
// connection).
void operationEnded(pa_operation *, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
}

} // namespace

struct PulseAudioInputs::Core final : PulseAudioInputs::Reader
{
    pa_threaded_mainloop *loop = nullptr;
    // Under the loop's lock from here on.
    pa_context *context = nullptr;
    // Where notices go; set and cleared on the main thread under the lock (cleared before the
    // object goes), read under the lock elsewhere.
    PulseAudioInputs *owner = nullptr;
    bool isClosed = false;
    std::weak_ptr<Core> self;
    std::atomic<bool> noticePending { false };

    Core()
    {
        loop = pa_threaded_mainloop_new();
        if (loop && pa_threaded_mainloop_start(loop) != 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }
    ~Core() override
    {
        if (loop) {
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
        }
    }

    // On libpulse's thread, or under the lock: what the server said goes to the main thread,
    // to the object unless it has gone meanwhile (it goes on the main thread).
    void toOwner(std::function<void(PulseAudioInputs &)> what)
    {
        if (!owner)
            return;
        MediaDeviceThread::toMainThread([core = self, what = std::move(what)] {
            if (const std::shared_ptr<Core> alive = core.lock(); alive && alive->owner)
                what(*alive->owner);
        });
    }
    void tellConnection(bool connected)
    {
        toOwner([connected](PulseAudioInputs &to) { to.onConnection(connected); });
    }
    void tellChange()
    {
        // A burst of events (a card with several inputs comes) makes one notice.
        if (!owner || noticePending.exchange(true))
            return;
        toOwner([](PulseAudioInputs &to) {
            to.m_core->noticePending = false;
            to.notify();
        });
    }

    static void stateChanged(pa_context *context, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            pa_context_set_subscribe_callback(context, &Core::serverEvent, core);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(op);
            core->tellConnection(true);
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            core->tellConnection(false);
            break;
        default:
            break;
        }
        pa_threaded_mainloop_signal(core->loop, 0);
    }

    static void serverEvent(pa_context *, pa_subscription_event_type_t type, uint32_t, void *userdata)
    {
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // Inputs come, change or go; the server's own change is another default input.
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<Core *>(userdata)->tellChange();
    }

    static bool connecting(pa_context_state_t state)
    {
        return state == PA_CONTEXT_CONNECTING || state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME;
    }
    // Under the lock.
    bool connected() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Under the lock: waits for the operation's end; false when it failed or the connection went.
    bool await(pa_operation *op)
    {
        if (!op)
            return false;
        pa_operation_set_state_callback(op, &operationEnded, loop);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return done;
    }

    bool closed() override
    {
        if (!loop)
            return false;
        pa_threaded_mainloop_lock(loop);
        const bool gone = isClosed;
        pa_threaded_mainloop_unlock(loop);
        return gone;
    }

    std::optional<AudioInputSnapshot> list() override
    {
        if (!loop)
            return std::nullopt;
        Listing listing;
        listing.loop = loop;
        pa_threaded_mainloop_lock(loop);
        // The first question comes as the connection is made: its answer is the server's list,
        // not Qt's (whose back end would start only to list the same server).
        while (context && connecting(pa_context_get_state(context)))
            pa_threaded_mainloop_wait(loop);
        const bool answered = connected() && await(pa_context_get_server_info(context, &serverInfoArrived, &listing))
            && await(pa_context_get_source_info_list(context, &sourceInfoArrived, &listing));
        pa_threaded_mainloop_unlock(loop);
        if (!answered)
            return std::nullopt;
        AudioInputSnapshot snapshot;
        snapshot.inputs = std::move(listing.inputs);
        const QString named = QString::fromUtf8(listing.defaultSource);
        for (const AudioInputDeviceInfo &input : std::as_const(snapshot.inputs)) {
            if (input.id == named)
                snapshot.defaultInput = input;
        }
        // A server whose default is a monitor (or none) records from its first input when asked
        // for the default one, as Qt does.
        if (!snapshot.defaultInput && !snapshot.inputs.isEmpty())
            snapshot.defaultInput = snapshot.inputs.first();
        return snapshot;
    }
};

PulseAudioInputs::PulseAudioInputs(QObject *parent)
    : DeviceChangeNotices(parent)
    , m_core(std::make_shared<Core>())
{
    m_core->self = m_core;
}

PulseAudioInputs::~PulseAudioInputs()
{
    if (!m_core->loop)
        return;
    pa_threaded_mainloop_lock(m_core->loop);
    m_core->owner = nullptr;
    m_core->isClosed = true;
    if (m_core->context) {
        pa_context_disconnect(m_core->context);
        pa_context_unref(m_core->context);
        m_core->context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_core->loop);
    // A listing under way on the media device thread keeps the core (and its loop) until it ends.
}

std::shared_ptr<PulseAudioInputs::Reader> PulseAudioInputs::reader() const
{
    return m_core;
}

void PulseAudioInputs::start()
{
    if (m_started)
        return;
    m_started = true;
    // The server's socket where libpulse looks for it: a server that starts (or starts again)
    // makes it anew.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        m_socketWatch = std::make_unique<PathChangeWatch>(
            QStringList { runtime + QStringLiteral("/pulse/native"), runtime + QStringLiteral("/pipewire-0") });
        connect(m_socketWatch.get(), &PathChangeWatch::changed, this, [this] {
            if (!live())
                connectToServer();
        });
    }
    connectToServer();
}

void PulseAudioInputs::connectToServer()
{
    Core &core = *m_core;
    if (!core.loop)
        return;
    pa_threaded_mainloop_lock(core.loop);
    const pa_context_state_t state = core.context ? pa_context_get_state(core.context) : PA_CONTEXT_UNCONNECTED;
    if (core.context && PA_CONTEXT_IS_GOOD(state)) {
        pa_threaded_mainloop_unlock(core.loop);
        return;
    }
    if (core.context) {
        pa_context_unref(core.context);
        core.context = nullptr;
    }
    core.owner = this;
    core.context = pa_context_new(pa_threaded_mainloop_get_api(core.loop), "Vantrel");
    if (core.context) {
        pa_context_set_state_callback(core.context, &Core::stateChanged, &core);
        // Never a server of its own: without one there is nothing to list.
        if (pa_context_connect(core.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            pa_context_unref(core.context);
            core.context = nullptr;
        }
    }
    pa_threaded_mainloop_unlock(core.loop);
}

void PulseAudioInputs::onConnection(bool connected)
{
    if (connected == live())
        return;
    setLive(connected);
    // Connected: the server's list replaces Qt's; gone: Qt's is all there is.
    notify();
}

} // namespace vantrel
