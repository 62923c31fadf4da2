#include "InstancePipe.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <sddl.h>

#include <vector>

namespace norvi::win {

namespace {

// The user SID of a token, as bytes.
std::vector<unsigned char> userOf(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    const auto *bytes = static_cast<const unsigned char *>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<unsigned char> userOfProcess(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    std::vector<unsigned char> user = userOf(token);
    CloseHandle(token);
    return user;
}

const std::vector<unsigned char> &currentUser()
{
    static const std::vector<unsigned char> user = userOfProcess(GetCurrentProcess());
    return user;
}

// The current user only: full access for its SID, nothing for anyone else, no inherited entries.
struct UserOnlyDescriptor
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    UserOnlyDescriptor()
    {
        const std::vector<unsigned char> &user = currentUser();
        if (user.empty())
            return;
        LPWSTR sid = nullptr;
        if (!ConvertSidToStringSidW(const_cast<unsigned char *>(user.data()), &sid))
            return;
        const std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                  nullptr))
            descriptor = nullptr;
    }
    ~UserOnlyDescriptor()
    {
        if (descriptor)
            LocalFree(descriptor);
    }
};

} // namespace

bool processIsCurrentUser(unsigned long processId)
{
    const std::vector<unsigned char> &mine = currentUser();
    if (mine.empty() || processId == 0)
        return false;
    if (processId == GetCurrentProcessId())
        return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    const std::vector<unsigned char> theirs = userOfProcess(process);
    CloseHandle(process);
    return theirs == mine;
}

bool pipeServerIsCurrentUser(void *pipe)
{
    ULONG server = 0;
    return pipe && pipe != INVALID_HANDLE_VALUE &&
           GetNamedPipeServerProcessId(static_cast<HANDLE>(pipe), &server) && processIsCurrentUser(server);
}

bool pipeClientIsCurrentUser(void *pipe)
{
    ULONG client = 0;
    // Only this user's SID may open the pipe at all (its access list); a client on another
    // computer would need this user's own credentials.
    return pipe && pipe != INVALID_HANDLE_VALUE &&
           GetNamedPipeClientProcessId(static_cast<HANDLE>(pipe), &client) && processIsCurrentUser(client);
}

std::unique_ptr<PipeNameClaim> PipeNameClaim::claim(const std::wstring &name, Outcome *outcome)
{
    const auto fail = [outcome](Outcome why) {
        if (outcome)
            *outcome = why;
        return nullptr;
    };
    const UserOnlyDescriptor descriptor;
    if (!descriptor.descriptor)
        return fail(Outcome::Failed);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.descriptor, FALSE};
    const std::wstring path = L"\\\\.\\pipe\\" + name;
    // The mode, the instance limit and the time-out are those of the server's own instances
    // (QLocalServer's), which the first instance sets for all.
    HANDLE server = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, &attributes);
    if (server == INVALID_HANDLE_VALUE) {
        // The name exists already: its first instance belongs to someone else (or to an instance
        // of this program that still runs, which the lock would have found).
        const DWORD error = GetLastError();
        return fail(error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY ? Outcome::Taken
                                                                             : Outcome::Failed);
    }
    // Where the first-instance flag is not honoured (Wine), the count of instances tells the same:
    // anything but this one means someone serves the name already.
    DWORD instances = 0;
    if (!GetNamedPipeHandleStateW(server, nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
        instances != 1) {
        CloseHandle(server);
        return fail(instances > 1 ? Outcome::Taken : Outcome::Failed);
    }
    // Connected to itself, the held instance is never the one a launch reaches.
    HANDLE client =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) {
        CloseHandle(server);
        return fail(Outcome::Failed);
    }
    if (outcome)
        *outcome = Outcome::Claimed;
    return std::unique_ptr<PipeNameClaim>(new PipeNameClaim(server, client));
}

PipeNameClaim::PipeNameClaim(void *server, void *client)
    : m_server(server)
    , m_client(client)
{}

PipeNameClaim::~PipeNameClaim()
{
    CloseHandle(static_cast<HANDLE>(m_client));
    CloseHandle(static_cast<HANDLE>(m_server));
}

} // namespace norvi::win
