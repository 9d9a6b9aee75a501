#pragma once
// Speech recognition: granted when the recognizer's model files are installed. The files are
// those of Debian's US-English pocketsphinx model unless a caller names others.
//
// Made with `remember`, the answer is kept until something changes at the model's paths (a
// package installs or removes them): the node registration loop asks about once a second.

#include "PermissionBackend.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vantrel {

class PathChangeWatch;

class SpeechModelPermissionBackend final : public PermissionBackend
{
public:
    static QString defaultModelFolder();
    static QStringList defaultRequiredFiles();

    explicit SpeechModelPermissionBackend(QString modelFolder = defaultModelFolder(),
        QStringList requiredFiles = defaultRequiredFiles(), bool remember = false);
    ~SpeechModelPermissionBackend() override;
    QCoro::Task<bool> granted() override;
    std::optional<bool> knownAnswer() const override;

private:
    bool check() const;

    QString m_folder;
    QStringList m_required;
    std::unique_ptr<PathChangeWatch> m_watch;
    std::optional<bool> m_answer;
    quint64 m_answeredAt = 0;
};

} // namespace vantrel
