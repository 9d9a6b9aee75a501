#pragma once
// The photos family (the newest pictures of the photo library). Vocabulary only: this app
// serves none of it.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>

namespace vantrel {

enum class VantrelPhotosCommand { latest };

struct VantrelPhotosLatestParams
{
    std::optional<qint64> limit;
    std::optional<qint64> maxWidth;
    std::optional<double> quality;
    friend bool operator==(const VantrelPhotosLatestParams &, const VantrelPhotosLatestParams &) = default;
    VANTREL_RECORD(VantrelPhotosLatestParams, VANTREL_FIELD("limit", limit), VANTREL_FIELD("maxWidth", maxWidth),
        VANTREL_FIELD("quality", quality))
};

struct VantrelPhotoPayload
{
    QString format;
    QString base64;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<QString> createdAt;
    friend bool operator==(const VantrelPhotoPayload &, const VantrelPhotoPayload &) = default;
    VANTREL_RECORD(VantrelPhotoPayload, VANTREL_FIELD("format", format), VANTREL_FIELD("base64", base64),
        VANTREL_FIELD("width", width), VANTREL_FIELD("height", height), VANTREL_FIELD("createdAt", createdAt))
};

struct VantrelPhotosLatestPayload
{
    QList<VantrelPhotoPayload> photos;
    friend bool operator==(const VantrelPhotosLatestPayload &, const VantrelPhotosLatestPayload &) = default;
    VANTREL_RECORD(VantrelPhotosLatestPayload, VANTREL_FIELD("photos", photos))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelPhotosCommand, { vantrel::VantrelPhotosCommand::latest, "photos.latest" })
