// The result of an operation that can fail: success, or the reason it failed in
// words the user can be shown. It converts to true on success, as the bool
// results it stands in for do, and the compiler insists that it is looked at.
#pragma once

#include <string>
#include <utility>

namespace tumo {

class [[nodiscard]] Outcome {
public:
    static Outcome success() { return Outcome(); }
    // reason must not be empty: an empty one is taken for an unknown failure.
    static Outcome failure(std::string reason)
    {
        Outcome outcome;
        outcome.why = reason.empty() ? std::string("unknown failure") : std::move(reason);
        return outcome;
    }

    bool ok() const { return why.empty(); }
    explicit operator bool() const { return ok(); }
    // Empty on success.
    const std::string& reason() const { return why; }

private:
    Outcome() = default;

    std::string why;
};

} // namespace tumo
