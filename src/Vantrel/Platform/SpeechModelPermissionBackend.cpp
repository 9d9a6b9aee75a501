#include "SpeechModelPermissionBackend.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

QString SpeechModelPermissionBackend::defaultModelFolder()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

QStringList SpeechModelPermissionBackend::defaultRequiredFiles()
{
    // Acoustic model, language model and dictionary.
    return { QStringLiteral("en-us/mdef"), QStringLiteral("en-us/feat.params"), QStringLiteral("en-us/means"),
        QStringLiteral("en-us.lm.bin"), QStringLiteral("cmudict-en-us.dict") };
}

SpeechModelPermissionBackend::SpeechModelPermissionBackend(QString modelFolder, QStringList requiredFiles)
    : m_folder(std::move(modelFolder))
    , m_required(std::move(requiredFiles))
{
}

QCoro::Task<bool> SpeechModelPermissionBackend::granted()
{
    // A handful of stat() calls on a local folder.
    const QDir folder(m_folder);
    for (const QString &name : std::as_const(m_required)) {
        const QFileInfo info(folder.filePath(name));
        if (!info.isFile() || !info.isReadable() || info.size() == 0)
            co_return false;
    }
    co_return !m_required.isEmpty();
}

} // namespace vantrel
