/*
 * The first failed write or flush sets m_ended; every later write returns false untouched.
 */
#include "cli/cliStream.h"

bool CliStream::write(const QByteArray &bytes)
{
    if (m_ended)
        return false;
    const auto size = static_cast<size_t>(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, m_file) != size || std::fflush(m_file) != 0)
        m_ended = true;
    return !m_ended;
}
