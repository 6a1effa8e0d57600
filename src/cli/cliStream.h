#pragma once

#include <QByteArray>

#include <cstdio>

// Output that its reader may stop taking. The first failed write (the reader
// of a pipe gone, a full disk) ends the output and later ones are dropped, so
// the work it reports on goes on and ends cleanly.
class CliStream final
{
public:
    explicit CliStream(std::FILE *file) : m_file(file) {}

    // Writes bytes at once; false once the output has ended.
    bool write(const QByteArray &bytes);
    bool ended() const { return m_ended; }

private:
    std::FILE *m_file;
    bool m_ended = false;
};
