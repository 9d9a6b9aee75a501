#pragma once
// A live transcript as the voice overlay shows it: runs of plain text, each with a colour
// role. The part fixed by a final recognition result is drawn in the label colour; the tail
// that may still change is dimmed until the transcript is final. Never rich text: the runs
// are drawn as plain text with a colour, so nothing a speaker says is read as markup.

#include <QList>
#include <QString>

namespace vantrel {

struct VoiceOverlayText
{
    enum class Role { label, tertiary };
    struct Run
    {
        QString text;
        Role role = Role::label;
        bool operator==(const Run &) const = default;
    };
    QList<Run> runs;

    bool operator==(const VoiceOverlayText &) const = default;

    // The runs joined, without their roles.
    QString plainText() const;
    qsizetype length() const { return plainText().size(); }
    bool isEmpty() const { return length() == 0; }

    // The whole text in the label colour.
    static VoiceOverlayText plain(const QString &text);
    // The committed part in the label colour, the volatile tail dimmed unless `isFinal`.
    // Empty parts add no run.
    static VoiceOverlayText makeAttributed(const QString &committed, const QString &volatileText, bool isFinal);
};

} // namespace vantrel
