#pragma once
// The system's cameras, listed on the media device thread (see ListedDevices): Qt Multimedia
// starts its media back end (GStreamer's device monitor) when first asked, and tells when a
// camera comes or goes; the list is read again then.
//
// Main thread. Before the first list has come back there is none (snapshot() is empty):
// readers that must answer at once treat it as unknown and hear changed() when it comes.

#include "Vantrel/Platform/ListedDevices.h"

#include <QList>
#include <QString>

namespace vantrel {

struct VideoInputDeviceInfo
{
    QString id;
    QString description;
    bool operator==(const VideoInputDeviceInfo &) const = default;
};

struct VideoInputSnapshot
{
    QList<VideoInputDeviceInfo> inputs;
    bool operator==(const VideoInputSnapshot &) const = default;
};

class VideoInputDevices : public ListedDevices<VideoInputSnapshot>
{
public:
    // `lister` and `notices`: Qt Multimedia's list and its signal when no lister is given; a
    // given lister hears of changes from `notices` only (none: it is read again at each question).
    explicit VideoInputDevices(Lister lister = {}, DeviceChangeNotices *notices = nullptr, QObject *parent = nullptr);
    ~VideoInputDevices() override;

    // Qt Multimedia's list; for the device thread.
    static VideoInputSnapshot listSystem();
};

} // namespace vantrel
