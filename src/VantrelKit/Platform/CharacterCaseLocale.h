#pragma once
// The C library's letter case for the libraries that run inside the app.
//
// QCoreApplication takes the user's locale for the C library at start. Under Turkish or
// Azerbaijani, I lower-cases to a dotless ı and i upper-cases to a dotted İ; in a UTF-8 locale
// the single-byte tolower()/toupper() then leave the two letters as they are. Libraries that
// look English words up by their lower case go wrong with it: flite, the system voice, finds no
// "It" in its lexicon and speaks it by its letter rules, and with that sound Qt 6.4's speech
// plugin fails some replies as "Audio streaming error." so that nothing is heard. (Qt's own
// case mapping is the same under every locale.)

namespace vantrel::CharacterCaseLocale {

// True when the C library maps A–Z and a–z onto each other as ASCII does.
bool hasAsciiCase();

// Where hasAsciiCase() is false, takes the character classes of C.UTF-8 (LC_CTYPE only: numbers,
// dates, messages and collation keep the user's locale); true when it changed them. Call it on
// the main thread before loading a library that needs it: setlocale() is process-wide.
bool useAsciiCase();

} // namespace vantrel::CharacterCaseLocale
