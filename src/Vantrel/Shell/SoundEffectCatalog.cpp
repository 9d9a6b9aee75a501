#include "SoundEffectCatalog.h"

#include "Vantrel/Platform/QtSoundEffectBackend.h"
#include "VantrelKit/Platform/XdgFolders.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vantrel::SoundEffectCatalog {

namespace {
const QString defaultChime = QStringLiteral("Glass");
}

QStringList searchRoots()
{
    QStringList roots;
    const QString home = XdgFolders::dataHome();
    if (!home.isEmpty())
        roots << home + QStringLiteral("/sounds");
    for (const QString &folder : QtSoundEffectBackend::dataFolders()) {
        if (folder == home)
            continue;
        // The system folders hold the installed theme.
        roots << folder + QStringLiteral("/sounds") << folder + QStringLiteral("/sounds/freedesktop/stereo");
    }
    return roots;
}

const QSet<QString> &allowedExtensions()
{
    static const QSet<QString> extensions
        = { QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("caf"), QStringLiteral("wav"),
              QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("oga"), QStringLiteral("ogg") };
    return extensions;
}

const QStringList &fallbackNames()
{
    static const QStringList names = {
        QStringLiteral("Glass"),
        QStringLiteral("Ping"),
        QStringLiteral("Pop"),
        QStringLiteral("Frog"),
        QStringLiteral("Submarine"),
        QStringLiteral("Funk"),
        QStringLiteral("Tink"),
        QStringLiteral("Basso"),
        QStringLiteral("Blow"),
        QStringLiteral("Bottle"),
        QStringLiteral("Hero"),
        QStringLiteral("Morse"),
        QStringLiteral("Purr"),
        QStringLiteral("Sosumi"),
        QStringLiteral("Mail Sent"),
        QStringLiteral("New Mail"),
        QStringLiteral("Mail Scheduled"),
        QStringLiteral("Mail Fetch Error"),
    };
    return names;
}

QHash<QString, QUrl> discover(const QStringList &roots)
{
    QHash<QString, QUrl> map;
    for (const QString &root : roots) {
        const QDir folder(root);
        // Hidden entries are skipped; a folder that cannot be listed gives nothing.
        const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (!allowedExtensions().contains(entry.suffix().toLower()))
                continue;
            const QString name = entry.completeBaseName();
            if (name.isEmpty() || map.contains(name))
                continue;
            map.insert(name, QUrl::fromLocalFile(entry.absoluteFilePath()));
        }
    }
    return map;
}

QStringList options(const QList<QString> &discoveredNames)
{
    QSet<QString> names(discoveredNames.cbegin(), discoveredNames.cend());
    for (const QString &name : fallbackNames())
        names.insert(name);
    names.remove(defaultChime);
    QStringList sorted(names.cbegin(), names.cend());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(sorted.begin(), sorted.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b; // names equal but for case keep a fixed order
    });
    sorted.prepend(defaultChime);
    return sorted;
}

const QHash<QString, QUrl> &discoveredSoundMap()
{
    static const QHash<QString, QUrl> map = discover(searchRoots());
    return map;
}

QStringList systemOptions()
{
    return options(discoveredSoundMap().keys());
}

std::optional<QUrl> url(const QString &name)
{
    const auto it = discoveredSoundMap().constFind(name);
    if (it == discoveredSoundMap().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace vantrel::SoundEffectCatalog
