#pragma once

// The named pipe on which the running program hears from later launches, made safe against
// another user's process: pipe names are one namespace for the whole machine, and ours is
// predictable. Plain C++ and Win32 only, so it is compiled (and run under Wine) without Qt.

#include <memory>
#include <string>

namespace norvi::win {

// The process at the other end of a connected pipe runs as this process's user (the user SID of
// its token). False whenever that cannot be told: a peer that cannot be checked is not trusted.
bool pipeServerIsCurrentUser(void *pipe);
bool pipeClientIsCurrentUser(void *pipe);
// The process runs under the same user SID as this one.
bool processIsCurrentUser(unsigned long processId);

// The name of a pipe held for this process before its server listens on it: the first instance,
// made with FILE_FLAG_FIRST_PIPE_INSTANCE and a security descriptor that admits this user only,
// connected to itself so that no launch ever waits on it. While it lives nobody else can serve the
// name, and only this user can add instances (the server's own).
class PipeNameClaim
{
public:
    enum class Outcome
    {
        Claimed,
        // Someone already serves the name: this process must not serve it too.
        Taken,
        Failed,
    };

    // name is the pipe's short name, without the \\.\pipe\ prefix.
    static std::unique_ptr<PipeNameClaim> claim(const std::wstring &name, Outcome *outcome);
    ~PipeNameClaim();
    PipeNameClaim(const PipeNameClaim &) = delete;
    PipeNameClaim &operator=(const PipeNameClaim &) = delete;

private:
    PipeNameClaim(void *server, void *client);
    void *m_server;
    void *m_client;
};

} // namespace norvi::win
