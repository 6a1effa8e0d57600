#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class PcmSource;

// Decodes frames [firstFrame, endFrame) of an open source into memory,
// interleaved. It seeks close to the start first and decodes no further than
// the end; a track that ends sooner gives fewer frames.
struct SelectionCut
{
    bool ok = false;
    QString error; // the source's words when not ok
    std::vector<float> samples;
};

SelectionCut cutFrames(PcmSource &source, std::int64_t firstFrame, std::int64_t endFrame,
                       const std::function<void(double fraction)> &progress);
