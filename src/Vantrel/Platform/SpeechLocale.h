#pragma once
// The language speech recognition runs in. A chosen language wins; without one the system's
// is used, and where the system names none (LANG unset: the C or POSIX locale, common for
// services and some desktops) recognition falls back to English, the language of the model
// that is installed, rather than finding no model and doing nothing.

#include <QLocale>
#include <QString>

namespace vantrel::SpeechLocale {

// The English the fallback uses.
inline const QString fallback = QStringLiteral("en-US");

// Empty, "C", "POSIX" and "C.UTF-8" name no language.
bool namesNoLanguage(const QString &identifier);
// A BCP 47 style identifier ("en-US"): `requested` when it names a language, else
// `systemName`, else the fallback.
QString resolve(const QString &requested, const QString &systemName = QLocale::system().name());
// The language for people: "English (United States)".
QString displayName(const QString &identifier);

} // namespace vantrel::SpeechLocale
