#pragma once
// Text literals for the exec approvals tests: "text"_q converts to a QString (and, in byte
// contexts, to a QByteArray), so that tables and expectations read plainly while the project
// builds without Qt's implicit ASCII casts.

#include <QByteArray>
#include <QString>

#include <optional>
#include <ostream>

namespace vantrel::exectest {

struct Text
{
    const char *data;
    std::size_t size;
    QString text() const { return QString::fromUtf8(data, qsizetype(size)); }
    operator QString() const { return text(); }
    operator QByteArray() const { return QByteArray(data, qsizetype(size)); }
};

inline Text operator""_q(const char *data, std::size_t size)
{
    return Text { data, size };
}

inline bool operator==(const QString &a, const Text &b)
{
    return a == b.text();
}
inline bool operator==(const Text &a, const QString &b)
{
    return a.text() == b;
}
inline bool operator!=(const QString &a, const Text &b)
{
    return a != b.text();
}
inline QString operator+(const QString &a, const Text &b)
{
    return a + b.text();
}
inline QString operator+(const Text &a, const QString &b)
{
    return a.text() + b;
}
inline void PrintTo(const Text &value, std::ostream *out)
{
    *out << '"' << std::string(value.data, value.size) << '"';
}

} // namespace vantrel::exectest
