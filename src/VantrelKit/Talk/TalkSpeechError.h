#pragma once

#include "VantrelKit/Errors/VantrelError.h"

namespace vantrel {

// How a spoken utterance failed: stopped or replaced (canceled), or no end of speech within
// its time limit (domain "TalkSystemSpeechSynthesizer", code 408).
class TalkSpeechError : public VantrelError
{
public:
    enum class Kind { canceled, timedOut };

    static TalkSpeechError canceled() { return TalkSpeechError(Kind::canceled, 0); }
    static TalkSpeechError timedOut(double seconds) { return TalkSpeechError(Kind::timedOut, seconds); }

    Kind kind() const { return m_kind; }
    static QString domain() { return QStringLiteral("TalkSystemSpeechSynthesizer"); }
    int code() const { return m_kind == Kind::timedOut ? 408 : 0; }
    QString message() const override;

private:
    TalkSpeechError(Kind kind, double seconds)
        : VantrelError(kind == Kind::timedOut ? QStringLiteral("speech timed out") : QStringLiteral("speech canceled"))
        , m_kind(kind)
        , m_seconds(seconds)
    {
    }
    Kind m_kind;
    double m_seconds;
};

} // namespace vantrel
