/*
 * Reads the terminal size of a descriptor and notes window resizes. A SIGWINCH handler sets a flag
 * held in this file. CliResizeWatch installs the handler, changed() reads and clears the flag, and
 * the destructor sets SIGWINCH back to its default action.
 */
#include "cli/cliTerminal.h"

#include <csignal>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t resized = 0;

extern "C" void onResize(int)
{
    resized = 1;
}

} // namespace

std::optional<CliTerminalSize> CliReadTerminalSize(int fd)
{
    winsize size = {};
    if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 ||
        size.ws_row == 0)
        return std::nullopt;
    return CliTerminalSize{size.ws_col, size.ws_row};
}

CliResizeWatch::CliResizeWatch()
{
    resized = 0;
    struct sigaction action = {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps a blocking read or write that a resize interrupts from failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
}

CliResizeWatch::~CliResizeWatch()
{
    std::signal(SIGWINCH, SIG_DFL);
}

bool CliResizeWatch::changed()
{
    if (resized == 0)
        return false;
    resized = 0;
    return true;
}
