/*
 * Builds SiteResponse values for the local site: encoded HTML, raw bytes, redirects, error pages
 * and bodies generated on the fly. Each starts from a default-constructed response and sets only
 * what its kind needs. isShaped tells whether delivery needs more than sending the body whole, and
 * size gives the byte count to deliver.
 */
#include "testsite/siteResponse.h"

#include <algorithm>

SiteResponse SiteResponse::html(const QString &html, PageEncoding encoding)
{
    EncodedPage page = encodePage(html, encoding);
    SiteResponse response;
    response.body = std::move(page.body);
    response.contentType = std::move(page.contentType);
    return response;
}

SiteResponse SiteResponse::bytes(const QByteArray &body, const QByteArray &contentType)
{
    SiteResponse response;
    response.body = body;
    response.contentType = contentType;
    return response;
}

// The Location header carries the address, and the body is a fixed stub.
SiteResponse SiteResponse::redirect(const QByteArray &location, int status)
{
    SiteResponse response;
    response.status = status;
    response.body = "<html><body>Moved</body></html>";
    response.headers.append({"Location", location});
    return response;
}

SiteResponse SiteResponse::error(int status)
{
    SiteResponse response;
    response.status = status;
    response.body = "<html><body>error page " + QByteArray::number(status) + "</body></html>";
    return response;
}

SiteResponse SiteResponse::generated(std::int64_t size)
{
    SiteResponse response;
    response.contentType = "application/octet-stream";
    response.generatedSize = size;
    return response;
}

// This is true as soon as any setting departs from a plain whole body: generated or padded
// content, chunking, pacing, a drop or a stall.
bool SiteResponse::isShaped() const
{
    return generatedSize >= 0 || paddedSize > body.size() || chunked || bytesPerTick > 0 ||
           dropAfter >= 0 || stallAfter >= 0;
}

std::int64_t SiteResponse::size() const
{
    if (generatedSize >= 0)
        return generatedSize;
    // Padding only lengthens a body. A paddedSize below the body size leaves the body size.
    return std::max<std::int64_t>(body.size(), paddedSize);
}

// The bytes cycle through 'a' to 'z' by position, so position 27 gives 'b' and any offset can be
// checked.
char fillerByte(std::int64_t position)
{
    return static_cast<char>('a' + position % 26);
}
