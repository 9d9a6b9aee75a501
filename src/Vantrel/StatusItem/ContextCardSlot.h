#pragma once
// The context card's content, rebuilt in place when its load ends.

#include "Vantrel/Sessions/SessionRecords.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

struct ContextCardContent
{
    QList<SessionRow> rows;
    QString mainSessionKey;
    std::optional<QString> statusText;
    bool isLoading = false;
    double barHeight = 3;
    friend bool operator==(const ContextCardContent &a, const ContextCardContent &b)
    {
        return a.mainSessionKey == b.mainSessionKey && a.statusText == b.statusText && a.isLoading == b.isLoading
            && a.rows.size() == b.rows.size();
    }
};

class ContextCardSlot : public QObject
{
    Q_OBJECT
public:
    explicit ContextCardSlot(ContextCardContent content)
        : m_content(std::move(content))
    {
    }
    const ContextCardContent &content() const { return m_content; }
    void setContent(ContextCardContent content)
    {
        m_content = std::move(content);
        Q_EMIT changed();
    }
    // "1 session · 24h", "0 sessions · 24h".
    QString subtitle() const;

Q_SIGNALS:
    void changed();

private:
    ContextCardContent m_content;
};

} // namespace vantrel
