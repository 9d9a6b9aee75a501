#pragma once
// One model the user can pick: its id, display name, provider and context window.

#include <QString>

#include <optional>

namespace vantrel {

struct ModelChoice
{
    QString id;
    QString name;
    QString provider;
    std::optional<qint64> contextWindow;

    friend bool operator==(const ModelChoice &, const ModelChoice &) = default;
};

} // namespace vantrel
