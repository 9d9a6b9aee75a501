// The level meter: the decibel mapping, the smoothing, the bar's cells, and the monitor over a
// fake audio source (no microphone exists in a test run).

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/VoiceSettings/MicLevelCells.h"
#include "Vantrel/VoiceSettings/MicLevelMonitor.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantrel;

namespace {

QByteArray samples(qsizetype count, qint16 value)
{
    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(value, pcm.data() + i * 2);
    return pcm;
}

struct MicHarness
{
    FakeAudioCaptureSource *capture = nullptr;
    std::optional<QString> device = QStringLiteral("mic-1");
    int made = 0;
    std::unique_ptr<MicLevelMonitor> monitor;

    MicHarness()
    {
        MicLevelMonitor::Dependencies deps;
        deps.makeCaptureSource = [this] {
            ++made;
            auto source = std::make_unique<FakeAudioCaptureSource>();
            capture = source.get();
            return source;
        };
        deps.defaultInputDeviceUID = [this] { return device; };
        deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
        deps.defaultInputDeviceSummary = [] { return QStringLiteral("defaultInput=Test (mic-1)"); };
        monitor = std::make_unique<MicLevelMonitor>(std::move(deps));
    }
};

} // namespace

TEST(MicLevelMonitor, MapsDecibelsLinearlyBetweenMinus50AndZero)
{
    struct Case
    {
        qint16 value;
        double level;
    };
    // A constant signal's RMS is its value.
    for (const Case &c : { Case { 0, 0.0 }, Case { 32767, 1.0 }, Case { 3277, 0.6 }, Case { 103, 0.0 } }) {
        const std::vector<qint16> block(512, c.value);
        EXPECT_NEAR(MicLevelMonitor::normalizedLevel(block.data(), qsizetype(block.size())), c.level, 0.001) << c.value;
    }
    EXPECT_EQ(MicLevelMonitor::normalizedLevel(nullptr, 0), 0.0);
    EXPECT_EQ(MicLevelMonitor::decibels(0), -50.0);
    EXPECT_EQ(MicLevelMonitor::decibels(1), 0.0);
    EXPECT_NEAR(MicLevelMonitor::decibels(0.6), -20.0, 1e-9);
}

TEST(MicLevelMonitor, BarCellsFollowTheLevel)
{
    using MicLevelCells::Cell;
    const auto lit = [](double level) {
        QList<Cell> cells;
        for (int i = 0; i < 12; ++i)
            cells.append(MicLevelCells::cell(i, 12, level));
        return cells;
    };
    EXPECT_EQ(lit(0).count(Cell::off), 12);
    EXPECT_EQ(lit(0.5).mid(0, 6), QList<Cell>(6, Cell::green));
    EXPECT_EQ(lit(0.5).count(Cell::off), 6);
    EXPECT_EQ(lit(1.0 / 12).count(Cell::off), 11);
    const QList<Cell> full = lit(1);
    EXPECT_EQ(full.count(Cell::green), 7);
    EXPECT_EQ(full.count(Cell::yellow), 3);
    EXPECT_EQ(full.count(Cell::red), 2);
}

TEST(MicLevelMonitor, SmoothsOneLevelPer512FramesAndRestartsOnlyWhenStopped)
{
    MicHarness h;
    QList<double> levels;
    ASSERT_EQ(h.monitor->start([&](double level) { levels.append(level); }), std::nullopt);
    ASSERT_TRUE(h.capture->running);
    // Three full-scale blocks, delivered in uneven pieces.
    const QByteArray loud = samples(512 * 3, 32767);
    h.capture->deliver(loud.left(700));
    h.capture->deliver(loud.mid(700));
    ASSERT_EQ(levels.size(), 3);
    EXPECT_NEAR(levels[0], 0.55, 1e-4);
    EXPECT_NEAR(levels[1], 0.7975, 1e-4);
    EXPECT_NEAR(levels[2], 0.908875, 1e-4);

    // A second start only moves the levels elsewhere.
    QList<double> other;
    ASSERT_EQ(h.monitor->start([&](double level) { other.append(level); }), std::nullopt);
    EXPECT_EQ(h.made, 1);
    h.capture->deliver(samples(512, 0));
    EXPECT_EQ(other.size(), 1);
    EXPECT_EQ(levels.size(), 3);

    h.monitor->stop();
    h.monitor->stop();
    EXPECT_FALSE(h.monitor->isRunning());
}

TEST(MicLevelMonitor, WithoutADefaultInputItStaysStopped)
{
    MicHarness h;
    h.device.reset();
    EXPECT_EQ(h.monitor->start([](double) {}), QStringLiteral("No usable audio input device available"));
    EXPECT_FALSE(h.monitor->isRunning());
    EXPECT_EQ(h.made, 0);
    h.device = QStringLiteral("mic-1");
    h.monitor->stop();
    ASSERT_EQ(h.monitor->start([](double) {}), std::nullopt);
    h.monitor->stop();
    h.device = QStringLiteral("gone");
    EXPECT_TRUE(h.monitor->start([](double) {}).has_value());
}
