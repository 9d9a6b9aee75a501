#include "ConfigTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vantrel::test {

ConfigHooksGuard::ConfigHooksGuard(ConfigFileHooks hooks)
    : m_previous(VantrelConfigFile::hooks())
{
    VantrelConfigFile::setHooks(std::move(hooks));
}

ConfigHooksGuard::~ConfigHooksGuard()
{
    VantrelConfigFile::setHooks(m_previous);
}

ConfigFileHooks fixedHooks()
{
    ConfigFileHooks hooks;
    hooks.isNixMode = [] { return false; };
    hooks.isRunningTests = [] { return true; };
    hooks.appVersion = [] { return QStringLiteral("1.2.3"); };
    hooks.now = [] { return QDateTime(QDate(2025, 1, 31), QTime(8, 30, 0, 250), Qt::UTC); };
    return hooks;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

unsigned fileMode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace vantrel::test

#include "VantrelProtocol/Json.h"

#include <ostream>

namespace vantrel::protocol {

void PrintTo(const AnyCodable &value, std::ostream *out)
{
    const auto text = Json::serialize(value);
    *out << (text ? text->toStdString() : std::string("<not JSON>"));
}

} // namespace vantrel::protocol
