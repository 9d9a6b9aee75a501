#include "Vantrel/StatusItem/CritterStatusLabel.h"

#include "Vantrel/Support/ReadableColors.h"

#include <QDateTime>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {
qint64 seconds(double s)
{
    return qint64(s * 1000.0);
}
} // namespace

CritterStatusLabel::CritterStatusLabel(Clock clock, Random random, Timing timing, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_random(std::move(random))
    , m_timing(timing)
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
    const qint64 now = m_clock();
    m_nextBlink = now + seconds(uniform(3.5, 8.5));
    m_nextWiggle = now + seconds(uniform(6.5, 14));
    m_nextLegWiggle = now + seconds(uniform(5, 11));
    m_nextEarWiggle = now + seconds(uniform(7, 14));

    m_tickTimer.setSingleShot(true);
    m_frameTimer.setSingleShot(true);
    // A coarse timer may fire early, which would only mean a second wake-up to reach the due time.
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, &CritterStatusLabel::onTickTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { frame(m_clock()); });
}

double CritterStatusLabel::uniform(double a, double b) const
{
    return a + (b - a) * m_random();
}

bool CritterStatusLabel::motionAllowed() const
{
    return m_inputs.animationsEnabled && !m_inputs.isSleeping && !m_inputs.earBoostActive;
}

int CritterStatusLabel::clockKey() const
{
    return (m_inputs.animationsEnabled && !m_inputs.isSleeping ? 1 : 0) + (m_inputs.earBoostActive ? 2 : 0);
}

void CritterStatusLabel::setInputs(const CritterLabelInputs &next)
{
    const CritterLabelInputs previous = m_inputs;
    const bool first = !m_hasInputs;
    m_inputs = next;
    m_hasInputs = true;
    const qint64 now = m_clock();

    if (!first) {
        if (previous.isPaused != next.isPaused)
            resetMotion();
        if (previous.isSleeping != next.isSleeping)
            resetMotion();
        if (previous.blinkTick != next.blinkTick && motionAllowed())
            blink(now);
        if (previous.sendCelebrationTick != next.sendCelebrationTick && motionAllowed())
            wiggleLegs(now);
        if (previous.animationsEnabled != next.animationsEnabled) {
            if (!next.animationsEnabled || next.isSleeping)
                resetMotion();
            else
                scheduleRandomTimers(now);
        }
        if (previous.earBoostActive != next.earBoostActive) {
            if (next.earBoostActive)
                resetMotion();
            else if (next.animationsEnabled && !next.isSleeping)
                scheduleRandomTimers(now);
        }
    }

    const int previousKey
        = (previous.animationsEnabled && !previous.isSleeping ? 1 : 0) + (previous.earBoostActive ? 2 : 0);
    if (first || previousKey != clockKey() || (motionAllowed() != m_tickTimer.isActive()))
        restartClock();
    else
        scheduleTick(now); // due times or the working state may have changed
    updateFrameTimer(now);
    Q_EMIT changed();
}

void CritterStatusLabel::restartClock()
{
    m_tickTimer.stop();
    if (!motionAllowed()) {
        resetMotion();
        return;
    }
    tick(m_clock());
}

void CritterStatusLabel::scheduleRandomTimers(qint64 from)
{
    m_nextBlink = from + seconds(uniform(3.5, 8.5));
    m_nextWiggle = from + seconds(uniform(6.5, 14));
    m_nextLegWiggle = from + seconds(uniform(5, 11));
    m_nextEarWiggle = from + seconds(uniform(7, 14));
}

void CritterStatusLabel::resetMotion()
{
    m_blinkAmount = 0;
    m_wiggleAngle.jump(0);
    m_wiggleOffset.jump(0);
    m_earWiggle = 0;
    m_legWiggle = 0;
}

void CritterStatusLabel::tick(qint64 now)
{
    advance(now);
    if (!motionAllowed()) {
        resetMotion();
        m_tickTimer.stop();
        return;
    }
    if (now >= m_nextBlink) {
        blink(now);
        m_nextBlink = now + seconds(uniform(3.5, 8.5));
    }
    if (now >= m_nextWiggle) {
        wiggle(now);
        m_nextWiggle = now + seconds(uniform(6.5, 14));
    }
    if (now >= m_nextLegWiggle) {
        wiggleLegs(now);
        m_nextLegWiggle = now + seconds(uniform(5, 11));
    }
    if (now >= m_nextEarWiggle) {
        wiggleEars(now);
        m_nextEarWiggle = now + seconds(uniform(7, 14));
    }
    if (!m_inputs.iconState.isIdle() || m_inputs.isWorking)
        scurry(now);
    scheduleTick(now);
    updateFrameTimer(now);
}

void CritterStatusLabel::scheduleTick(qint64 now)
{
    if (!motionAllowed()) {
        m_tickTimer.stop();
        return;
    }
    // While work goes on every tick scurries; otherwise nothing happens before the next due motion.
    qint64 wait = 0;
    if (!m_inputs.iconState.isIdle() || m_inputs.isWorking) {
        m_tickAt = now + m_timing.tickIntervalMs;
        wait = m_timing.tickIntervalMs;
        m_tickTimer.setTimerType(Qt::PreciseTimer);
    } else {
        m_tickAt = std::min({ m_nextBlink, m_nextWiggle, m_nextLegWiggle, m_nextEarWiggle });
        wait = m_tickAt - now;
        // The next random motion starts on a whole second, with the app's other waits that
        // need no precision (the node pass): one wake-up for both. Such a timer ends on the
        // whole second nearest to its interval, up to a second early; a second more makes it
        // end at or after the due time, never before it.
        if (wait >= 1000) {
            wait += 1000;
            m_tickTimer.setTimerType(Qt::VeryCoarseTimer);
        } else {
            m_tickTimer.setTimerType(Qt::PreciseTimer);
        }
    }
    m_tickTimer.start(int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max())));
}

std::optional<qint64> CritterStatusLabel::nextTickAt() const
{
    return m_tickTimer.isActive() ? std::optional<qint64>(m_tickAt) : std::nullopt;
}

std::optional<qint64> CritterStatusLabel::nextFrameAt() const
{
    return m_frameTimer.isActive() ? std::optional<qint64>(m_frameAt) : std::nullopt;
}

void CritterStatusLabel::advance(qint64 now)
{
    // Returns fire in due order; a return after a reset writes values already at rest.
    std::stable_sort(m_returns.begin(), m_returns.end(),
        [](const PendingReturn &a, const PendingReturn &b) { return a.due < b.due; });
    std::vector<PendingReturn> later;
    const auto due = std::move(m_returns);
    m_returns.clear();
    for (const auto &r : due) {
        if (r.due <= now)
            runReturn(r.what, r.due);
        else
            later.push_back(r);
    }
    m_returns.insert(m_returns.end(), later.begin(), later.end());
}

void CritterStatusLabel::blink(qint64 now)
{
    // The blink amount reaches the renderer as a plain value: the image steps.
    m_blinkAmount = 1;
    m_returns.push_back({ now + 160, Return::blink });
}

void CritterStatusLabel::wiggle(qint64 now)
{
    const auto spring = AnimationCurve::spring(1, 220, 18);
    m_wiggleAngle.animate(uniform(-4.5, 4.5), now, spring);
    m_wiggleOffset.animate(uniform(-0.5, 0.5), now, spring);
    m_returns.push_back({ now + 360, Return::wiggle });
}

void CritterStatusLabel::wiggleEars(qint64 now)
{
    m_earWiggle = uniform(-1.2, 1.2);
    m_returns.push_back({ now + 320, Return::ears });
}

void CritterStatusLabel::wiggleLegs(qint64 now)
{
    m_legWiggle = uniform(0.35, 0.9);
    m_returns.push_back({ now + 220, Return::legs });
}

void CritterStatusLabel::scurry(qint64 now)
{
    m_wiggleOffset.animate(uniform(-0.6, 0.6), now, AnimationCurve::easeInOut(0.12));
    m_legWiggle = uniform(0.7, 1.0);
    m_returns.push_back({ now + 180, Return::scurry });
}

void CritterStatusLabel::runReturn(Return what, qint64 now)
{
    switch (what) {
    case Return::blink:
        m_blinkAmount = 0;
        break;
    case Return::wiggle: {
        const auto spring = AnimationCurve::spring(1, 220, 18);
        m_wiggleAngle.animate(0, now, spring);
        m_wiggleOffset.animate(0, now, spring);
        break;
    }
    case Return::ears:
        m_earWiggle = 0;
        break;
    case Return::legs:
        m_legWiggle = 0;
        break;
    case Return::scurry:
        m_wiggleOffset.animate(0, now, AnimationCurve::easeOut(0.16));
        m_legWiggle = 0.25;
        break;
    }
}

void CritterStatusLabel::updateFrameTimer(qint64 now)
{
    // A moving value needs frames; a stepped one (blink, ears) only its return. The legs are
    // not drawn, so their return wakes nothing: it runs with the next tick or frame.
    std::optional<qint64> next;
    if (!m_wiggleAngle.isSettled(now) || !m_wiggleOffset.isSettled(now))
        next = now + m_timing.frameIntervalMs;
    for (const auto &r : m_returns) {
        if (r.what != Return::legs)
            next = std::min(next.value_or(r.due), r.due);
    }
    if (!next) {
        m_frameTimer.stop();
        return;
    }
    m_frameAt = *next;
    m_frameTimer.start(int(std::clamp<qint64>(m_frameAt - now, 0, std::numeric_limits<int>::max())));
}

void CritterStatusLabel::onTickTimer()
{
    tick(m_clock());
    Q_EMIT changed();
}

void CritterStatusLabel::frame(qint64 now)
{
    advance(now);
    updateFrameTimer(now);
    Q_EMIT changed();
}

CritterStatusLabel::Dot CritterStatusLabel::dot() const
{
    if (m_inputs.hasUnreadMessage)
        return Dot::unread;
    if (m_inputs.isSleeping || m_inputs.isPaused)
        return Dot::none;
    switch (m_inputs.gatewayStatus.kind) {
    case GatewayProcessStatus::Case::failed:
        return Dot::failed;
    case GatewayProcessStatus::Case::stopped:
        return Dot::stopped;
    default:
        return Dot::none;
    }
}

QColor CritterStatusLabel::ink(const QColor &desktopText, const std::optional<QColor> &panel)
{
    if (!panel)
        return desktopText;
    // Past 3:1: the small icon's fill is mostly antialiased edge, which falls short of the ink.
    return ReadableColors::onBackground(desktopText, *panel, ReadableColors::largeTextRatio + 0.5);
}

QColor CritterStatusLabel::dotColor(Dot dot)
{
    switch (dot) {
    case Dot::unread:
        return QColor(59, 130, 246);
    case Dot::failed:
        return QColor(255, 59, 48);
    case Dot::stopped:
        return QColor(255, 149, 0);
    case Dot::none:
        break;
    }
    return QColor();
}

std::optional<CritterIconRenderer::Badge> CritterStatusLabel::badge() const
{
    const auto kind = m_inputs.iconState.activity();
    if (!kind)
        return std::nullopt;
    using Prominence = CritterIconRenderer::Badge::Prominence;
    Prominence prominence = Prominence::primary;
    if (m_inputs.iconState.stateCase() == IconState::Case::workingOther)
        prominence = Prominence::secondary;
    else if (m_inputs.iconState.stateCase() == IconState::Case::overridden)
        prominence = Prominence::overridden;
    return CritterIconRenderer::Badge { kind->badgeSymbolName(), prominence };
}

QImage CritterStatusLabel::iconImage(const QColor &foreground) const
{
    if (m_inputs.isPaused)
        return CritterIconRenderer::makeRestingIcon(foreground);
    if (m_inputs.isSleeping)
        return CritterIconRenderer::makeSleepingIcon(foreground);
    return CritterIconRenderer::makeIcon(
        m_blinkAmount, m_earWiggle, m_inputs.earBoostActive ? 1.9 : 1.0, badge(), foreground);
}

QImage CritterStatusLabel::withHalo(const QImage &icon, const QColor &foreground)
{
    // The panel behind a tray icon may be light or dark whatever the desktop's palette says (a
    // dark bar over a light theme): a rim of the opposite lightness, two pixels wide, keeps the
    // critter's outline readable on either.
    QColor halo = foreground.lightnessF() < 0.5 ? QColor(255, 255, 255) : QColor(16, 16, 18);
    halo.setAlphaF(0.92f);
    // Pixel for pixel: drawn at its own scale the critter would land at half size on its rim.
    QImage alpha = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    alpha.setDevicePixelRatio(1);
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int w = alpha.width(), h = alpha.height();
    constexpr int reach = 2;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int strongest = 0;
            for (int dy = -reach; dy <= reach && strongest < 255; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const auto *source = reinterpret_cast<const QRgb *>(alpha.constScanLine(yy));
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int xx = x + dx;
                    if (xx >= 0 && xx < w && dx * dx + dy * dy <= reach * reach + 1)
                        strongest = std::max(strongest, qAlpha(source[xx]));
                }
            }
            if (strongest > 0) {
                const int a = strongest * halo.alpha() / 255;
                line[x] = qPremultiply(qRgba(halo.red(), halo.green(), halo.blue(), a));
            }
        }
    }
    QPainter painter(&out);
    painter.drawImage(0, 0, alpha);
    painter.end();
    out.setDevicePixelRatio(icon.devicePixelRatio());
    return out;
}

const QImage &CritterStatusLabel::cachedIcon(const QColor &foreground) const
{
    const IconKey key { m_inputs.isPaused, m_inputs.isSleeping, m_blinkAmount, m_earWiggle, m_inputs.earBoostActive,
        badge(), foreground.rgba() };
    const auto found
        = std::find_if(m_iconCache.begin(), m_iconCache.end(), [&key](const CachedIcon &c) { return c.key == key; });
    if (found != m_iconCache.end()) {
        std::rotate(m_iconCache.begin(), found, found + 1);
    } else {
        if (m_iconCache.size() == iconCacheSize)
            m_iconCache.pop_back();
        m_iconCache.insert(m_iconCache.begin(), CachedIcon { key, withHalo(iconImage(foreground), foreground) });
    }
    return m_iconCache.front().image;
}

QImage CritterStatusLabel::render(const QColor &foreground, qint64 now) const
{
    const QImage &icon = cachedIcon(foreground);
    const int size = CritterIconRenderer::pixelSize;
    const double pixelsPerPoint = size / 18.0;
    const double angle = m_wiggleAngle.value(now);
    const double offset = m_wiggleOffset.value(now) * pixelsPerPoint;
    const bool faint = m_inputs.isPaused || m_inputs.isSleeping;
    const Dot d = dot();
    // The critter at rest, neither faint nor dotted, is the drawn critter itself: the same
    // image (and so cheap to compare with the last frame sent to the tray).
    if (angle == 0 && offset == 0 && !faint && d == Dot::none && icon.size() == QSize(size, size)
        && icon.format() == QImage::Format_ARGB32_Premultiplied && icon.devicePixelRatio() == pixelsPerPoint)
        return icon;
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        // A greyed status item: the desktop cannot disable a tray icon, so it is drawn faint;
        // faint enough to tell apart, not so faint that it is lost on a dark or light panel.
        if (faint)
            painter.setOpacity(0.6);
        painter.translate(size / 2.0 + offset, size / 2.0);
        painter.rotate(angle); // clockwise on screen, as the view layer turns it
        painter.translate(-size / 2.0, -size / 2.0);
        QImage plain = icon;
        plain.setDevicePixelRatio(1);
        painter.drawImage(QPointF(0, 0), plain);
        painter.resetTransform();
        painter.setOpacity(1);
        if (d != Dot::none) {
            painter.setRenderHint(QPainter::Antialiasing);
            // 6-point circle, 1 point in from the top and right edges, ringed in the critter's ink
            // and its rim, so that it reads on a light panel and a dark one alike.
            const QRectF circle(size - 7 * pixelsPerPoint, pixelsPerPoint, 6 * pixelsPerPoint, 6 * pixelsPerPoint);
            QColor rim = foreground.lightnessF() < 0.5 ? QColor(255, 255, 255) : QColor(16, 16, 18);
            rim.setAlphaF(0.92f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(rim);
            painter.drawEllipse(circle.adjusted(-pixelsPerPoint, -pixelsPerPoint, pixelsPerPoint, pixelsPerPoint));
            painter.setPen(QPen(foreground, 0.8 * pixelsPerPoint));
            painter.setBrush(dotColor(d));
            painter.drawEllipse(circle);
        }
    }
    out.setDevicePixelRatio(pixelsPerPoint);
    return out;
}

} // namespace vantrel
