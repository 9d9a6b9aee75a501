#pragma once
// The systemd user unit the development tool writes for the gateway service: what runs
// (ExecStart), with which environment and where its output goes. render() and parse()
// round-trip; parse() reads only the keys written here.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::devtool {

struct GatewayUnit
{
    QString description;
    QStringList execStart;
    QMap<QString, QString> environment;
    QString standardOutput; // a file path, appended to
    QString standardError;

    QByteArray render() const;
    static std::optional<GatewayUnit> parse(const QByteArray &text);
};

// One word of a unit line: double-quoted with \ and " escaped, and systemd's % specifiers
// (and, where expanded, $ variables) doubled so that nothing in a path is interpreted.
QString quoteUnitWord(const QString &word, bool escapeDollar);
// Splits a unit value into words, undoing quoteUnitWord.
std::optional<QStringList> splitUnitWords(const QString &value, bool unescapeDollar);

} // namespace vantrel::devtool
