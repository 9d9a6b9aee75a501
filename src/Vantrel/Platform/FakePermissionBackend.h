#pragma once
// A permission backend for tests: answers what it is told, counts the questions, and can hold
// its answer until the test releases it (for overlapping checks).

#include "PermissionBackend.h"

#include "VantrelKit/Async/AsyncPromise.h"

#include <utility>

namespace vantrel {

class FakePermissionBackend final : public PermissionBackend
{
public:
    explicit FakePermissionBackend(bool answer = false)
        : answer(answer)
    {
    }

    bool answer;
    int calls = 0;
    // When set, granted() waits for it before answering.
    std::shared_ptr<AsyncPromise<bool>> hold;

    QCoro::Task<bool> granted() override
    {
        ++calls;
        if (auto gate = hold)
            co_await gate->wait();
        const bool given = answer; // a copy: co_return moves from the object it names
        co_return given;
    }
    // A held answer is released, as refused.
    void cancelPending() override
    {
        if (auto gate = std::exchange(hold, {})) {
            answer = false;
            gate->resolve(false);
        }
    }
};

} // namespace vantrel
