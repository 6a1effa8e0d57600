#pragma once

#include <functional>
#include <thread>

// Ctrl+C, SIGTERM and SIGHUP for a whole run of belvox-cli, and SIGPIPE
// ignored, from before the first request to the end: a stop never kills the
// process halfway through a file. The handlers only mark the run stopped and
// wake a watcher thread, which runs what the stages under way asked for
// (cancel a search, cut the downloads) outside the signal handler. One at a
// time, from main().
class CliStop final
{
public:
    CliStop();
    ~CliStop();
    CliStop(const CliStop &) = delete;
    CliStop &operator=(const CliStop &) = delete;

    // Whether a stop has come; any thread.
    static bool requested();

    // Runs action on the watcher thread when the stop comes, or at once when
    // it has come already, as long as the listener lives. Once the destructor
    // has returned, the action is not running and never will be. An action is
    // quick and creates or destroys no listener.
    class Listener final
    {
    public:
        explicit Listener(std::function<void()> action);
        ~Listener();
        Listener(const Listener &) = delete;
        Listener &operator=(const Listener &) = delete;

    private:
        int m_id = 0;
    };

private:
    void watch();

    int m_wake[2] = {-1, -1};
    std::thread m_watcher;
};
