#include "MediaBackendChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

namespace vantrel::MediaBackendChoice {

namespace {

QStringList gstreamerPluginFolders()
{
    QStringList folders;
    for (const char *name :
        { "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH" }) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            folders += value.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    }
    // GStreamer searches its system folder unless the system path variable replaces it.
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_SYSTEM_PATH_1_0")
        && qEnvironmentVariableIsEmpty("GST_PLUGIN_SYSTEM_PATH"))
        folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/gstreamer-1.0");
    return folders;
}

} // namespace

std::optional<QByteArray> choose(const Facts &facts)
{
    if (!facts.chosenByUser.trimmed().isEmpty() || facts.gstreamerCanPlay || !facts.ffmpegBackendInstalled)
        return std::nullopt;
    return QByteArrayLiteral("ffmpeg");
}

Facts probe()
{
    Facts facts;
    facts.chosenByUser = qgetenv("QT_MEDIA_BACKEND");
    for (const QString &folder : gstreamerPluginFolders()) {
        if (QFileInfo::exists(folder + QStringLiteral("/libgstplayback.so"))) {
            facts.gstreamerCanPlay = true;
            break;
        }
    }
    facts.ffmpegBackendInstalled = QFileInfo::exists(
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/multimedia/libffmpegmediaplugin.so"));
    return facts;
}

std::optional<QByteArray> applyForProcess()
{
    const auto backend = choose(probe());
    if (backend)
        qputenv("QT_MEDIA_BACKEND", *backend);
    return backend;
}

} // namespace vantrel::MediaBackendChoice
