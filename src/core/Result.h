// The outcome of an operation that can fail: success, or a failure that
// carries its reason in words the user is shown ("No such file or directory",
// "it is empty"). The reason travels with the failure up to the one place that
// tells the user; no subsystem reads it back from the log.
#pragma once

#include <string>
#include <utility>

namespace tumo {

class [[nodiscard]] Result {
public:
    // Success.
    Result() = default;
    // An empty reason is taken for an unknown failure, so that a failure
    // always has words to show.
    static Result failure(std::string reason)
    {
        Result failed;
        failed.failedFlag = true;
        failed.why = reason.empty() ? std::string("unknown failure") : std::move(reason);
        return failed;
    }

    bool ok() const { return !failedFlag; }
    explicit operator bool() const { return ok(); }
    // Empty on success.
    const std::string& reason() const { return why; }

private:
    bool failedFlag = false;
    std::string why;
};

} // namespace tumo
