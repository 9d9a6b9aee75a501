#pragma once
// Speech recognition: granted when the recognizer's model files are installed. The files are
// those of Debian's US-English pocketsphinx model unless a caller names others.

#include "PermissionBackend.h"

#include <QString>
#include <QStringList>

namespace vantrel {

class SpeechModelPermissionBackend final : public PermissionBackend
{
public:
    static QString defaultModelFolder();
    static QStringList defaultRequiredFiles();

    explicit SpeechModelPermissionBackend(
        QString modelFolder = defaultModelFolder(), QStringList requiredFiles = defaultRequiredFiles());
    QCoro::Task<bool> granted() override;

private:
    QString m_folder;
    QStringList m_required;
};

} // namespace vantrel
