// Built only by the DroppedTaskIsAnError test, which expects it to fail: a task-returning call
// used as a statement must not compile, even where another QCoro header comes first.
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTask>

namespace {

QCoro::Task<int> answer()
{
    co_return 42;
}

} // namespace

void dropAnswer()
{
    answer();
}
