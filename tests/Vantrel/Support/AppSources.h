#pragma once
// The app's own source files (.cpp and .h below src/), read by the checks over the code itself.

#include <QList>
#include <QString>

namespace vantrel::test {

struct SourceFile
{
    QString path; // below src/
    QString text;
    bool read = false; // whether it could be opened
};

// The folder they are read from, for a check's message when none were found there.
QString appSourceRoot();
QList<SourceFile> appSources();

} // namespace vantrel::test
