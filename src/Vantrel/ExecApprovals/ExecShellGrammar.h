#pragma once
// The only shell text that command analysis reads: a small grammar that dash and bash both
// read the same way, and that holds nothing which could start a program the analysis does not
// see. Text outside it is not analysable at all; nothing here tries to make sense of it.
//
//   script      := lines of pipelines joined by ";", "&&", "||", "|" and line feeds
//   command     := word { word | redirection }
//   word        := { plain | 'single-quoted' | "double-quoted" | $NAME | ${NAME} }, its
//                  unquoted "~" marked (Word::tildeUser, Word::otherTilde)
//   plain       := letters, digits, non-ASCII letters and symbols, and _ - . / : , + @ % = ~ ^ !
//                  * ? [ ] (the last four are pathname patterns)
//   double-quoted holds anything but a backslash, a backquote and "$" other than $NAME or ${NAME}
//   redirection := [digit] ">" word | [digit] ">>" word | [digit] "<" word | [digit] ">&" digit
//
// Refused anywhere outside single quotes, among others: comments, here-documents, "$'", "$(",
// "${" with anything but a name, "$[", backquotes, backslashes, braces, parentheses, "&" on
// its own or before ">", "|&", ">|", "<>", a control character other than tab and line feed,
// and any white space but blank, tab and line feed. A redirection must follow the program word
// and stand on its own (after a blank, or after a single digit that does).
//
// Pure functions; nothing throws.

#include <QList>
#include <QString>

#include <optional>

namespace vantrel::ExecShellGrammar {

struct Word
{
    QString value; // quotes removed; an expansion stays as written ("$HOME")
    bool quoted = false; // holds quotes
    bool expands = false; // holds $NAME or ${NAME}
    bool globs = false; // a pathname pattern: an unquoted "*" or "?", or "[" with a "]" after it
    // An unquoted tilde-prefix at the start ("~", "~user" before the first "/" or the end),
    // which both shells replace by a home folder: the user name, empty for "~".
    std::optional<QString> tildeUser;
    // An unquoted "~" the analysis does not follow: a tilde-prefix with a quote or an expansion
    // in it, or one after the start (bash expands "~" after "=" and ":" in an argument that
    // looks like an assignment).
    bool otherTilde = false;
    // Reaches the program as written (after quote removal): no expansion, no pathname pattern.
    bool literal() const { return !expands && !globs; }
    // Unquoted plain characters only (a tilde-prefix among them).
    bool plain() const { return !quoted && !expands && !globs; }
    // Reaches the program exactly as its value: literal, and no tilde the shells expand.
    bool verbatim() const { return literal() && !tildeUser && !otherTilde; }
};

struct Redirection
{
    QString op; // ">", ">>", "<" or ">&"
    std::optional<int> fd;
    Word target; // for ">&" the descriptor's digit
};

struct SimpleCommand
{
    QList<Word> words; // the program word first
    QList<Redirection> redirections;
};

// The simple commands of the text in order, or nothing when any part of it lies outside the
// grammar. An empty text, or one of blank lines only, has no commands.
std::optional<QList<SimpleCommand>> parse(const QString &text);

// The characters a program word may hold: the plain ones without "=", "%", "!", "~" and the
// pathname patterns (a leading "~" is the caller's to allow).
bool isProgramWordCharacter(char32_t c);

} // namespace vantrel::ExecShellGrammar
