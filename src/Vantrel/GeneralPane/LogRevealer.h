#pragma once
// Showing a file in the desktop's file manager: org.freedesktop.FileManager1.ShowItems over the
// session bus (the file selected in its folder), else the folder opened with the desktop's
// default handler. The General pane's "Open logs" goes through it; tests install a recorder.

#include <QString>

#include <memory>

namespace vantrel {

class LogRevealer
{
public:
    virtual ~LogRevealer() = default;
    // Never blocks the caller: the bus call is asynchronous.
    virtual void revealFile(const QString &path) = 0;

    static std::shared_ptr<LogRevealer> makeDesktop();
};

} // namespace vantrel
