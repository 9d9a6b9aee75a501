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
    // When set, knownAnswer() gives the answer without a question, as a remembering backend does.
    bool remembers = false;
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
    std::optional<bool> knownAnswer() const override
    {
        return remembers && !hold ? std::optional<bool>(answer) : std::nullopt;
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
