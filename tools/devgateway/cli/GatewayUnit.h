#pragma once
// The systemd user unit the development tool writes for the gateway service: what runs
// (ExecStart), with which environment and where its output goes. render() and parse()
// round-trip (the words are quoted by SystemdUnitWords, which the app reads back with);
// parse() reads only the keys written here.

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

} // namespace vantrel::devtool
