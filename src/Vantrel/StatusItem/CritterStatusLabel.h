#pragma once
// The living status icon: blinks, wiggles and twitches its ears at random times, scurries
// while work goes on, shows a badge for the kind of work and a dot for an unread message or
// a gateway that needs attention. Motion runs on an injected clock and random source; the
// rotation and offset are baked into the 36 x 36 tray image that render() returns.
//
// A tray icon must let the process sleep: both timers are single shots to the next moment
// something changes (the next random motion, the next return to rest, the next frame of a
// moving value), never a steady tick while nothing is due.

#include "Vantrel/Gateway/GatewayProcessStatus.h"
#include "Vantrel/StatusItem/AnimatedValue.h"
#include "Vantrel/StatusItem/CritterIconRenderer.h"
#include "Vantrel/Usage/IconState.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel {

struct CritterLabelInputs
{
    bool isPaused = false;
    bool isSleeping = false;
    bool isWorking = false;
    bool earBoostActive = false;
    int blinkTick = 0;
    int sendCelebrationTick = 0;
    GatewayProcessStatus gatewayStatus;
    bool animationsEnabled = true;
    IconState iconState = IconState::idle();
    bool hasUnreadMessage = false;
};

class CritterStatusLabel : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds
    using Random = std::function<double()>; // uniform in [0, 1]

    struct Timing
    {
        int tickIntervalMs; // between scurries while work goes on
        int frameIntervalMs; // redraws while a motion moves
    };
    // Each frame is a new tray image: a wake-up here, a repaint sent to the X server and a
    // redraw by the tray host. A wiggle moves the icon's edge by a pixel or two, which 10
    // frames a second show as smoothly as more would.
    static constexpr Timing defaultTiming { 350, 100 };

    enum class Dot { none, unread, failed, stopped };

    explicit CritterStatusLabel(
        Clock clock = {}, Random random = {}, Timing timing = defaultTiming, QObject *parent = nullptr);

    const CritterLabelInputs &inputs() const { return m_inputs; }
    // Applies new inputs and runs the change handlers (none for the first inputs).
    void setInputs(const CritterLabelInputs &inputs);

    bool motionAllowed() const;
    bool clockRunning() const { return m_tickTimer.isActive(); }
    // One pass of the motion clock (which then waits for the next due motion), and the due
    // returns of started motions.
    void tick(qint64 now);
    void advance(qint64 now);
    // What the frame timer does: due returns, then waits for the next change, and redraws.
    void frame(qint64 now);
    // When the timers fire next, on the injected clock; none while stopped. An idle tick is
    // due then and runs on a whole second within a second and a half after it (a wake-up
    // shared with the app's other coarse waits).
    std::optional<qint64> nextTickAt() const;
    std::optional<qint64> nextFrameAt() const;

    // Motion state as shown at a time point.
    double blinkAmount() const { return m_blinkAmount; }
    double earWiggle() const { return m_earWiggle; }
    double legWiggle() const { return m_legWiggle; }
    double wiggleAngle(qint64 now) const { return m_wiggleAngle.value(now); }
    double wiggleOffset(qint64 now) const { return m_wiggleOffset.value(now); }
    qint64 nextBlink() const { return m_nextBlink; }
    qint64 nextWiggle() const { return m_nextWiggle; }
    qint64 nextEarWiggle() const { return m_nextEarWiggle; }
    qint64 nextLegWiggle() const { return m_nextLegWiggle; }

    Dot dot() const;
    std::optional<CritterIconRenderer::Badge> badge() const;
    // The critter at rest position (no rotation or offset), as the renderer draws it.
    QImage iconImage(const QColor &foreground) const;
    // The tray image: the critter rotated and offset as at `now`, the dot, greyed while the
    // app is paused or the gateway sleeps.
    QImage render(const QColor &foreground, qint64 now) const;
    QImage render(const QColor &foreground) const { return render(foreground, m_clock()); }

    static QColor dotColor(Dot dot);
    // The ink the icon is drawn with: the desktop's text colour, made to stand out 3:1 from the
    // panel the icon sits on where that is known (a dark Qt scheme's light text on a light panel
    // filled the critter at 1.55:1, only its rim showing).
    static QColor ink(const QColor &desktopText, const std::optional<QColor> &panel);
    // The icon with a rim of the opposite lightness to `foreground` around everything drawn,
    // so that it reads on light and dark panels alike.
    static QImage withHalo(const QImage &icon, const QColor &foreground);

Q_SIGNALS:
    // The image changed; the owner renders again.
    void changed();

private:
    enum class Return { blink, wiggle, ears, scurry, legs };
    struct PendingReturn
    {
        qint64 due;
        Return what;
    };

    double uniform(double a, double b) const;
    int clockKey() const;
    void restartClock();
    void scheduleRandomTimers(qint64 from);
    void resetMotion();
    void blink(qint64 now);
    void wiggle(qint64 now);
    void wiggleEars(qint64 now);
    void wiggleLegs(qint64 now);
    void scurry(qint64 now);
    void runReturn(Return what, qint64 now);
    void scheduleTick(qint64 now);
    void updateFrameTimer(qint64 now);
    void onTickTimer();

    Clock m_clock;
    Random m_random;
    Timing m_timing;
    CritterLabelInputs m_inputs;
    bool m_hasInputs = false;

    double m_blinkAmount = 0;
    AnimatedValue m_wiggleAngle;
    AnimatedValue m_wiggleOffset;
    double m_earWiggle = 0;
    double m_legWiggle = 0;
    qint64 m_nextBlink = 0;
    qint64 m_nextWiggle = 0;
    qint64 m_nextLegWiggle = 0;
    qint64 m_nextEarWiggle = 0;
    std::vector<PendingReturn> m_returns;

    // The critters drawn last and what each was drawn from: a wiggle only turns and shifts the
    // same critter, so its frames reuse it, and a blink or an ear twitch comes back to the
    // critter at rest, which is kept beside it.
    struct IconKey
    {
        bool paused = false;
        bool sleeping = false;
        double blink = 0;
        double ears = 0;
        bool earBoost = false;
        std::optional<CritterIconRenderer::Badge> badge;
        QRgb foreground = 0;
        bool operator==(const IconKey &) const = default;
    };
    struct CachedIcon
    {
        IconKey key;
        QImage image;
    };
    static constexpr std::size_t iconCacheSize = 4;
    mutable std::vector<CachedIcon> m_iconCache; // most recently used first
    const QImage &cachedIcon(const QColor &foreground) const;

    QTimer m_tickTimer;
    QTimer m_frameTimer;
    qint64 m_tickAt = 0;
    qint64 m_frameAt = 0;
};

} // namespace vantrel
