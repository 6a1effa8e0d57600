#include "testsite/silentMp3.h"

#include <algorithm>
#include <iterator>

namespace {
// 144 * 128000 / 44100 bytes, no padding.
constexpr int FrameSize = 417;
// Sync, MPEG-1, Layer III, no CRC; 128 kbit/s, 44.1 kHz; mono, original.
constexpr char FrameHeader[] = {'\xFF', '\xFB', '\x90', '\xC4'};
} // namespace

QByteArray silentMp3(int frames)
{
    // All-zero side information and main data decode to silence.
    QByteArray frame(FrameSize, '\0');
    std::copy(std::begin(FrameHeader), std::end(FrameHeader), frame.begin());
    return frame.repeated(frames);
}
