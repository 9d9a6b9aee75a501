#pragma once
// A QCoro task that nobody awaits is lost with its exception: QCoro 0.8 does not mark its Task
// [[nodiscard]], so a call of a task-returning function used as a statement compiles silently.
// Declared here, before QCoro's own headers, the attribute holds for every Task<T>; with -Werror
// a dropped task fails the build. A task started on purpose goes through runDetached
// (VantrelKit/Async/Detached.h), which logs its failure.
// Every translation unit sees this first: it opens the precompiled headers (qt_pch.h) and is
// passed with -include to the targets that have none (vantrel_target_defaults).
namespace QCoro {
template<typename T> class [[nodiscard]] Task;
}
