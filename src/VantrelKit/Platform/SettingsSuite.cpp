#include "SettingsSuite.h"

#include "PrivateFolder.h"
#include "XdgFolders.h"

#include "VantrelKit/Identity/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vantrel::SettingsSuite {

namespace {

// A settings suite is small; more than this is not ours to rewrite.
constexpr qint64 maxFileBytes = 8 * 1024 * 1024;

std::optional<QString> ensureFolder(const QString &path)
{
    const QString configHome = XdgFolders::configHome();
    const QString appFolder = configHome.isEmpty() ? QString() : configHome + QStringLiteral("/Vantrel");
    const QString folder = QFileInfo(path).absolutePath();
    return PrivateFolder::ensure(folder, PrivateFolder::ownRootWithin(folder, appFolder));
}

bool sameValue(const QVariant &written, const QVariant &read)
{
    // QSettings reads numbers and Booleans back as the text it wrote for them.
    return written == read || written.toString() == read.toString();
}

// `values` in QSettings' INI format, made by QSettings itself in a scratch folder and read back
// from a second name (QSettings keeps what it wrote in memory): a write that QSaveFile cut short
// there is caught here, before the suite's file is touched.
std::optional<QByteArray> encode(const QMap<QString, QVariant> &values, const QString &path, QString *error)
{
    const QString failure = QStringLiteral("could not write ") + path + QStringLiteral(": ");
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vantrel-settings-XXXXXX"));
    if (!scratch.isValid()) {
        *error = failure + QStringLiteral("no scratch folder: ") + scratch.errorString();
        return std::nullopt;
    }
    const QString encoded = scratch.filePath(QStringLiteral("encoded.ini"));
    {
        QSettings encoder(encoded, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            encoder.setValue(it.key(), it.value());
        encoder.sync();
        if (encoder.status() != QSettings::NoError) {
            *error = failure + QStringLiteral("the settings could not be encoded");
            return std::nullopt;
        }
    }
    const QByteArray bytes = QFileInfo::exists(encoded)
        ? PrivateFiles::readCapped(encoded, maxFileBytes).value_or(QByteArray())
        : QByteArray();
    const QString check = scratch.filePath(QStringLiteral("check.ini"));
    if (const auto failed = PrivateFiles::replaceFile(check, bytes, 0600, PrivateFiles::Links::replace)) {
        *error = failure + *failed;
        return std::nullopt;
    }
    const QSettings reader(check, QSettings::IniFormat);
    bool same = reader.status() == QSettings::NoError && reader.allKeys().size() == values.size();
    for (auto it = values.cbegin(); same && it != values.cend(); ++it)
        same = sameValue(it.value(), reader.value(it.key()));
    if (!same) {
        *error = failure + QStringLiteral("the settings could not be encoded (the scratch folder may be full)");
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString filePath(const QString &suiteName)
{
    return XdgFolders::configHome() + QStringLiteral("/Vantrel/") + suiteName + QStringLiteral(".ini");
}

std::unique_ptr<const QSettings> open(const QString &suiteName)
{
    // Without a configuration folder the path is not ours to create folders along.
    if (XdgFolders::configHome().isEmpty())
        return std::make_unique<const QSettings>(filePath(suiteName), QSettings::IniFormat);
    return openFile(filePath(suiteName));
}

std::unique_ptr<const QSettings> openFile(const QString &path)
{
    // QSettings creates its folder 0755 and a new file 0644: so the folder and the file are
    // made private first.
    if (!ensureFolder(path))
        PrivateFolder::ensurePrivateFile(path);
    return std::make_unique<const QSettings>(path, QSettings::IniFormat);
}

std::optional<QString> write(const QString &suiteName, const Changes &changes)
{
    return writeFile(filePath(suiteName), changes);
}

std::optional<QString> writeFile(const QString &path, const Changes &changes)
{
    if (const auto error = ensureFolder(path))
        return error;
    QMap<QString, QVariant> values;
    {
        // Read only: this object never writes the file. A file it cannot read is not replaced by
        // the changes alone.
        const QSettings current(path, QSettings::IniFormat);
        if (current.status() == QSettings::AccessError)
            return QStringLiteral("could not read ") + path;
        for (const QString &key : current.allKeys())
            values.insert(key, current.value(key));
    }
    for (const auto &[key, value] : changes) {
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
    }
    QString error;
    const auto bytes = encode(values, path, &error);
    if (!bytes)
        return error;
    return PrivateFiles::replaceFile(path, *bytes, 0600, PrivateFiles::Links::follow);
}

} // namespace vantrel::SettingsSuite
