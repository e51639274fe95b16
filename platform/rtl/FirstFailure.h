#pragma once
// Steps that must all be taken whatever one of them raises, as closing a group of files: each
// step runs, its exception is kept, and the first one kept is raised once all have run.

#include <exception>
#include <utility>

class TFirstFailure {
public:
    // Runs step; false when it raised.
    template <typename Step>
    bool Run(Step&& step) noexcept {
        try {
            std::forward<Step>(step)();
            return true;
        } catch (...) {
            Keep(std::current_exception());
            return false;
        }
    }
    // Keeps a failure caught elsewhere, unless an earlier one is kept.
    void Keep(std::exception_ptr failure) noexcept {
        if (!fFirst) fFirst = std::move(failure);
    }
    bool Failed() const noexcept { return bool(fFirst); }
    // Raises the first failure kept, if any.
    void Raise() {
        if (fFirst) std::rethrow_exception(std::exchange(fFirst, nullptr));
    }

private:
    std::exception_ptr fFirst;
};
