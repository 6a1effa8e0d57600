#pragma once

#include <optional>

// The size of a terminal in character cells.
struct CliTerminalSize
{
    int columns = 80;
    int rows = 24;
};

// The size of the terminal on fd; nothing when fd is no terminal or tells no
// size.
std::optional<CliTerminalSize> CliReadTerminalSize(int fd);

// Notes SIGWINCH while it lives, so that a redraw can follow a resize.
class CliResizeWatch final
{
public:
    CliResizeWatch();
    ~CliResizeWatch();
    CliResizeWatch(const CliResizeWatch &) = delete;
    CliResizeWatch &operator=(const CliResizeWatch &) = delete;

    // Whether the terminal was resized since the last call.
    bool changed();
};
