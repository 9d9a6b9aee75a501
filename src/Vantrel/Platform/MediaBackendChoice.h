#pragma once
// Which Qt Multimedia backend the process uses for media playback (talk mode's MP3 speech).
//
// Qt 6.4 picks GStreamer on Linux. Without GStreamer's base plugins (its "playback" plugin
// with the decoding bin) that backend cannot play anything and crashes the process when a
// QMediaPlayer starts; Qt's FFmpeg backend plays the same media with no other package. So
// when the user chose nothing (QT_MEDIA_BACKEND unset), GStreamer's playback plugin is
// missing and Qt's FFmpeg backend is installed, the FFmpeg backend is chosen. Everything else
// keeps Qt's own choice.
//
// The choice must be made before anything in the process uses Qt Multimedia.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::MediaBackendChoice {

struct Facts
{
    QByteArray chosenByUser; // QT_MEDIA_BACKEND
    bool gstreamerCanPlay = false; // GStreamer's playback plugin is installed
    bool ffmpegBackendInstalled = false;
};

// The backend to set, none to leave Qt's choice. Pure.
std::optional<QByteArray> choose(const Facts &facts);

// The facts of this machine and process: Qt's plugin folder and GStreamer's plugin folders
// (its environment variables, else the system folder beside Qt's libraries).
Facts probe();

// Sets QT_MEDIA_BACKEND when choose() says so; returns the backend set.
std::optional<QByteArray> applyForProcess();

} // namespace vantrel::MediaBackendChoice
