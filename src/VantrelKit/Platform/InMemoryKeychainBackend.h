#pragma once
// A keyring that lives for the process only: tests, tools, and the app when no Secret
// Service is available (a secret is then never written to disk).

#include "VantrelKit/Platform/KeychainBackend.h"

#include <QHash>
#include <QMutex>
#include <QPair>

namespace vantrel {

class InMemoryKeychainBackend final : public KeychainBackend
{
public:
    std::optional<QByteArray> loadData(const QString &service, const QString &account) override;
    bool addData(const QByteArray &data, const QString &service, const QString &account, Accessibility) override;
    DeleteResult deleteItem(const QString &service, const QString &account) override;

    // Test hook: make the next `count` adds fail, as a locked keyring would.
    void failNextAdds(int count) { m_failAdds = count; }

private:
    QMutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    int m_failAdds = 0;
};

} // namespace vantrel
