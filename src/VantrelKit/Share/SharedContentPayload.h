#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

// What another program shared: a title, a URL and a piece of text, each optional.
struct SharedContentPayload
{
    std::optional<QString> title;
    std::optional<QUrl> url;
    std::optional<QString> text;

    friend bool operator==(const SharedContentPayload &, const SharedContentPayload &) = default;
};

} // namespace vantrel
