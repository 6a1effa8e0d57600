/*
 * The handler sets a flag and writes a stop byte to a pipe; the watcher thread reads it and runs
 * the registered actions, under the lock, once per run. The destructor restores the default
 * handlers, writes a quit byte to end the watcher and joins it.
 */
#include "cli/cliStop.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char StopByte = 's';
constexpr char QuitByte = 'q';

std::atomic<bool> stopped{false};
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read in a signal handler");

extern "C" void onStopSignal(int)
{
    // write may change errno; it is put back so the interrupted code sees its own.
    const int savedErrno = errno;
    stopped.store(true);
    if (const int fd = wakeDescriptor.load(); fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &StopByte, 1);
    }
    errno = savedErrno;
}

struct Listeners
{
    std::mutex lock;
    std::map<int, std::function<void()>> actions; // guarded by lock
    int nextId = 1;                               // guarded by lock
    bool fired = false;                           // guarded by lock
};

Listeners &listeners()
{
    static Listeners instance;
    return instance;
}

} // namespace

CliStop::CliStop()
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot watch for Ctrl+C");
    // The watcher blocks on its end; only the handler's end must never block.
    ::fcntl(m_wake[0], F_SETFL, 0);
    // Published before the handlers are installed, so a signal always finds the pipe.
    wakeDescriptor.store(m_wake[1]);
    m_watcher = std::thread([this] { watch(); });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or a dropped ssh session stops the run the same way.
    ::sigaction(SIGHUP, &action, nullptr);
    // A reader that went away shows as a failed write, not as death.
    std::signal(SIGPIPE, SIG_IGN);
}

CliStop::~CliStop()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    // Withdrawn before the quit byte, so a later signal only sets the flag.
    wakeDescriptor.store(-1);
    [[maybe_unused]] const auto written = ::write(m_wake[1], &QuitByte, 1);
    m_watcher.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

bool CliStop::requested()
{
    return stopped.load();
}

void CliStop::watch()
{
    for (;;) {
        char byte = 0;
        const auto count = ::read(m_wake[0], &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        // End of file, an error or the quit byte ends the watcher.
        if (count <= 0 || byte == QuitByte)
            return;
        Listeners &all = listeners();
        const std::lock_guard lock(all.lock);
        // A second stop byte, from another Ctrl+C, runs nothing again.
        if (all.fired)
            continue;
        all.fired = true;
        for (auto &[id, action] : all.actions)
            action();
    }
}

CliStop::Listener::Listener(std::function<void()> action)
{
    Listeners &all = listeners();
    const std::lock_guard lock(all.lock);
    // Checked under the watcher's lock, so an action runs either here or from watch, never both.
    if (all.fired) {
        action();
        return;
    }
    m_id = all.nextId++;
    all.actions.emplace(m_id, std::move(action));
}

CliStop::Listener::~Listener()
{
    Listeners &all = listeners();
    const std::lock_guard lock(all.lock);
    // Erasing under the lock waits for a watcher running the actions to finish.
    all.actions.erase(m_id);
}
