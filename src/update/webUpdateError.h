#pragma once

#include <stdexcept>
#include <string>

// An update that cannot go on: a reply or file that fails its checks, a
// folder that cannot be written. The component ends the run quietly on it.
class UpdateError : public std::runtime_error
{
public:
    explicit UpdateError(const std::string &message) : std::runtime_error(message) {}
};
