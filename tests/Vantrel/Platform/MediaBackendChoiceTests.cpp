// The media backend rule: FFmpeg only when the user chose nothing, GStreamer cannot play and
// Qt's FFmpeg backend is there.

#include "Vantrel/Platform/MediaBackendChoice.h"

#include <gtest/gtest.h>

using namespace vantrel;
using MediaBackendChoice::Facts;

TEST(MediaBackendChoice, FfmpegOnlyWhenNothingElseCanPlayAndTheUserChoseNothing)
{
    struct Case
    {
        Facts facts;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        { { {}, false, true }, QByteArrayLiteral("ffmpeg") },
        { { {}, true, true }, std::nullopt }, // GStreamer can play: Qt's own choice
        { { {}, false, false }, std::nullopt }, // no FFmpeg backend to choose
        { { QByteArrayLiteral("gstreamer"), false, true }, std::nullopt }, // the user's choice stands
        { { QByteArrayLiteral("  "), false, true }, QByteArrayLiteral("ffmpeg") }, // blank is no choice
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaBackendChoice::choose(c.facts), c.expected)
            << c.facts.chosenByUser.constData() << " " << c.facts.gstreamerCanPlay << " "
            << c.facts.ffmpegBackendInstalled;
}
