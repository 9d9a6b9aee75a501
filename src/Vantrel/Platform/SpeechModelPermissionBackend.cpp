#include "SpeechModelPermissionBackend.h"

#include "PathChangeWatch.h"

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

SpeechModelPermissionBackend::SpeechModelPermissionBackend(
    QString modelFolder, QStringList requiredFiles, bool remember)
    : m_folder(std::move(modelFolder))
    , m_required(std::move(requiredFiles))
{
    if (!remember)
        return;
    const QDir folder(m_folder);
    QStringList paths;
    for (const QString &name : std::as_const(m_required))
        paths << folder.filePath(name);
    m_watch = std::make_unique<PathChangeWatch>(paths);
}

SpeechModelPermissionBackend::~SpeechModelPermissionBackend() = default;

bool SpeechModelPermissionBackend::check() const
{
    // A handful of stat() calls on a local folder.
    const QDir folder(m_folder);
    for (const QString &name : std::as_const(m_required)) {
        const QFileInfo info(folder.filePath(name));
        if (!info.isFile() || !info.isReadable() || info.size() == 0)
            return false;
    }
    return !m_required.isEmpty();
}

std::optional<bool> SpeechModelPermissionBackend::knownAnswer() const
{
    if (m_watch && m_answer && m_answeredAt == m_watch->generation())
        return m_answer;
    return std::nullopt;
}

QCoro::Task<bool> SpeechModelPermissionBackend::granted()
{
    if (m_watch && m_answer && m_answeredAt == m_watch->generation()) {
        const bool kept = *m_answer; // a copy: co_return moves from what it names
        co_return kept;
    }
    const bool answer = check();
    if (m_watch && m_watch->isReliable()) {
        m_answer = answer;
        m_answeredAt = m_watch->generation();
    }
    co_return answer;
}

} // namespace vantrel
