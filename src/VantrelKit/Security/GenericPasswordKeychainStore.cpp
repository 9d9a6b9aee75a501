#include "VantrelKit/Security/GenericPasswordKeychainStore.h"

#include <QStringDecoder>

namespace vantrel::GenericPasswordKeychainStore {

std::optional<QByteArray> loadData(const QString &service, const QString &account)
{
    return KeychainBackend::shared().loadData(service, account);
}

std::optional<QString> loadString(const QString &service, const QString &account)
{
    const auto data = loadData(service, account);
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool saveData(const QByteArray &data, const QString &service, const QString &account,
              KeychainBackend::Accessibility accessible)
{
    auto &backend = KeychainBackend::shared();
    const auto previous = backend.loadData(service, account);
    if (backend.deleteItem(service, account) == KeychainBackend::DeleteResult::failed)
        return false;
    if (backend.addData(data, service, account, accessible))
        return true;
    if (previous) {
        backend.deleteItem(service, account);
        backend.addData(*previous, service, account, accessible);
    }
    return false;
}

bool saveString(const QString &value, const QString &service, const QString &account,
                KeychainBackend::Accessibility accessible)
{
    return saveData(value.toUtf8(), service, account, accessible);
}

bool deleteItem(const QString &service, const QString &account)
{
    return KeychainBackend::shared().deleteItem(service, account) != KeychainBackend::DeleteResult::failed;
}

} // namespace vantrel::GenericPasswordKeychainStore
