/*
 * Fills an httplib response from a SiteResponse. A plain body is set in one piece. A shaped body
 * goes through ShapedBody, which httplib calls repeatedly with the offset already sent, and which
 * paces, cuts or stalls the stream. Each wait goes through the shared StopSignal, so raising it
 * ends a delayed answer, a tick wait or a stall. The provider lambdas hold the ShapedBody by
 * shared_ptr, keeping it alive as long as httplib keeps the provider.
 */
#include "testsite/responseWriter.h"

#include <httplib.h>

#include <algorithm>
#include <string>

namespace {

// This is the most that any one write sends.
constexpr std::int64_t PieceSize = 64 * 1024;

// The filler pattern long enough to copy any piece from any phase.
const std::string &fillerPattern()
{
    // A read starts at offset % 26, at most 25 bytes into the pattern, so a full PieceSize piece
    // always fits within PieceSize + 26.
    static const std::string pattern = [] {
        std::string text(PieceSize + 26, '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = fillerByte(static_cast<std::int64_t>(i));
        return text;
    }();
    return pattern;
}

const std::string &blanks()
{
    static const std::string text(PieceSize, ' ');
    return text;
}

class ShapedBody
{
public:
    ShapedBody(SiteResponse response, std::shared_ptr<StopSignal> stop)
        : m_response(std::move(response)), m_stop(std::move(stop)), m_size(m_response.size())
    {
    }

    std::int64_t size() const { return m_size; }

    // Sends the next piece from offset; false ends the connection.
    bool sendFrom(std::int64_t offset, httplib::DataSink &sink)
    {
        const SiteResponse &r = m_response;
        // From the cut offset onward nothing more is sent, and returning false closes the
        // connection mid-body.
        if (r.dropAfter >= 0 && offset >= r.dropAfter)
            return false;
        // A stall holds the connection open until stop is raised, and only then ends it.
        if (r.stallAfter >= 0 && offset >= r.stallAfter) {
            m_stop->wait();
            return false;
        }
        // The first tick sends at once because m_ticks starts at 0, and each later tick first
        // waits tickDelay. A true result from waitFor means stop was raised.
        if (r.bytesPerTick > 0 && m_ticks++ > 0 && r.tickDelay.count() > 0 &&
            m_stop->waitFor(r.tickDelay))
            return false;
        if (m_stop->raised())
            return false;

        // With size 100000, bytesPerTick 760 and stallAfter 1000, offset 760 gives min(99240,
        // 65536) = 65536, then 760, then 240, so the piece ends exactly at the stall point.
        std::int64_t count = std::min(m_size - offset, PieceSize);
        if (r.bytesPerTick > 0)
            count = std::min<std::int64_t>(count, r.bytesPerTick);
        if (r.dropAfter >= 0)
            count = std::min(count, r.dropAfter - offset);
        if (r.stallAfter >= 0)
            count = std::min(count, r.stallAfter - offset);
        const char *data = nullptr;
        // A generated body repeats the filler. Otherwise the stored body is sent up to its end,
        // followed by spaces up to the declared size.
        if (r.generatedSize >= 0) {
            data = fillerPattern().data() + offset % 26;
        } else if (offset < r.body.size()) {
            data = r.body.constData() + offset;
            count = std::min<std::int64_t>(count, r.body.size() - offset);
        } else {
            data = blanks().data();
        }
        if (count <= 0)
            return false;
        return sink.write(data, static_cast<std::size_t>(count));
    }

    bool sendChunkFrom(std::int64_t offset, httplib::DataSink &sink)
    {
        // Past the last byte, the chunked stream either ends properly or is withheld.
        if (offset < m_size)
            return sendFrom(offset, sink);
        // A cut or stall planned past the end still withholds the last chunk.
        if (m_response.stallAfter >= 0)
            m_stop->wait();
        if (m_response.stallAfter >= 0 || m_response.dropAfter >= 0)
            return false;
        sink.done();
        return true;
    }

private:
    SiteResponse m_response;
    std::shared_ptr<StopSignal> m_stop;
    std::int64_t m_size;
    int m_ticks = 0;
};

} // namespace

void writeSiteResponse(const SiteResponse &response, httplib::Response &out,
                       std::shared_ptr<StopSignal> stop)
{
    // The handler holds the status line back for as long as it has not returned.
    if (response.answerDelay.count() > 0 && stop->waitFor(response.answerDelay)) {
        out.status = 503;
        return;
    }
    out.status = response.status;
    for (const auto &[name, value] : response.headers)
        out.set_header(name.toStdString(), value.toStdString());
    const std::string contentType = response.contentType.toStdString();
    if (!response.isShaped()) {
        out.set_content(response.body.constData(), static_cast<std::size_t>(response.body.size()),
                        contentType);
        return;
    }
    // ShapedBody keeps its own copy of the response, because the caller's reference need not
    // outlive this call.
    auto body = std::make_shared<ShapedBody>(response, std::move(stop));
    if (response.chunked) {
        out.set_chunked_content_provider(
            contentType, [body](size_t offset, httplib::DataSink &sink) {
                return body->sendChunkFrom(static_cast<std::int64_t>(offset), sink);
            });
    } else {
        out.set_content_provider(static_cast<std::size_t>(body->size()), contentType,
                                 [body](size_t offset, size_t, httplib::DataSink &sink) {
                                     return body->sendFrom(static_cast<std::int64_t>(offset), sink);
                                 });
    }
}
