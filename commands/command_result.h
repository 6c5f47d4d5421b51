// What a File command's core reports: success, or the message the user is
// shown and the cause behind it. The window shows the message in an alert
// after a diagnostic line "Error: <cause>"; the command line prints both.
#pragma once

#include <string>

struct CommandResult {
    bool ok = true;
    std::string message;  // e.g. "Save failed!"; empty on success
    std::string cause;    // e.g. "No space left on device"; empty on success

    explicit operator bool() const { return ok; }

    static CommandResult success() { return CommandResult(); }
    static CommandResult failure(std::string message, std::string cause)
    {
        CommandResult r;
        r.ok = false;
        r.message = std::move(message);
        r.cause = std::move(cause);
        return r;
    }
};
