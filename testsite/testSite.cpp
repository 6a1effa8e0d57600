/*
 * Serves a local ringtone site for tests on a LoopbackServer. Impl keeps the catalogue and the
 * settings under one mutex. Each handler copies what it needs under that lock and builds its
 * answer outside it, and every answer goes out through writeSiteResponse with the server's stop
 * signal. The catalogue is an immutable shared snapshot that setTracks replaces whole, so a search
 * running during a swap keeps the old one. A pre-routing handler logs every request and answers
 * from the override table before any route is tried.
 */
#include "testsite/testSite.h"

#include "testsite/loopbackServer.h"
#include "testsite/responseWriter.h"
#include "testsite/silentMp3.h"
#include "testsite/sitePages.h"
#include "testsite/siteSound.h"

#include <httplib.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

// These are three views of one track list: haystacks[i] belongs to tracks[i], and indexById maps
// an id to that index.
struct Catalogue
{
    std::vector<SiteTrack> tracks;
    std::vector<QString> haystacks; // lower-case "artist title" per track
    std::unordered_map<qint64, std::size_t> indexById;
};

// Lower-case match text is computed once per catalogue, so a search does not lower-case every
// track again. For a duplicate id, emplace keeps the first index.
std::shared_ptr<const Catalogue> makeCatalogue(std::vector<SiteTrack> tracks)
{
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->tracks = std::move(tracks);
    catalogue->haystacks.reserve(catalogue->tracks.size());
    for (std::size_t i = 0; i < catalogue->tracks.size(); ++i) {
        catalogue->haystacks.push_back(TrackMatcher::haystack(catalogue->tracks[i]));
        catalogue->indexById.emplace(catalogue->tracks[i].id, i);
    }
    return catalogue;
}

// The value of a query parameter exactly as it stands in the target.
std::optional<std::string> rawParameter(const std::string &target, std::string_view name)
{
    // Only the text after the first '?' is searched.
    const std::size_t question = target.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::size_t start = question + 1;
    // The bound start <= size lets a trailing '&' still yield an empty pair, and the loop ends
    // once start passes the end. Example: in "/search?q=a", the pair "q=a" gives "a".
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string_view pair(target.data() + start, end - start);
        // The name must be followed directly by '=', so "q=x" matches q while "qq=x" and a bare
        // "q" do not. The first matching pair wins, and its value is returned still
        // percent-encoded.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        start = end + 1;
    }
    return std::nullopt;
}

// Form decoding: '+' is a blank, %XX a byte, the bytes UTF-8.
QString formDecoded(const std::string &raw)
{
    // '+' becomes a blank before percent-decoding, so an encoded "%2B" survives as '+'. For
    // example, "love+song%21" gives "love song!".
    QByteArray text = QByteArray::fromStdString(raw);
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

std::int64_t numberParameter(const httplib::Request &request, const char *name,
                             std::int64_t fallback)
{
    // The value is httplib's decoded one. A missing or non-numeric value gives the fallback.
    if (!request.has_param(name))
        return fallback;
    bool ok = false;
    const qlonglong value =
        QByteArray::fromStdString(request.get_param_value(name)).toLongLong(&ok);
    return ok ? value : fallback;
}

// This is called only on routes whose group is \d+. Digits too long for a 64-bit number give 0.
std::int64_t numberMatch(const httplib::Request &request, std::size_t group)
{
    return QByteArray::fromStdString(request.matches[static_cast<int>(group)].str()).toLongLong();
}

} // namespace

struct TestSite::Impl
{
    Impl(int port, int workers) : loopback(port, workers) {}

    LoopbackServer loopback;
    RequestLog log;

    // loopback and log sit above this mutex and are not guarded by it.
    mutable std::mutex mutex; // guards the members below
    std::shared_ptr<const Catalogue> catalogue;
    int pageSize = DefaultPageSize;
    PageEncoding encoding = PageEncoding::Utf8Header;
    std::map<std::string, SiteResponse> overrides;
    AudioPace audioPace;
    SiteSound sound = SiteSound::Silence;
    TransferPace pagePace;

    // Used for root() and for the preview address on track pages.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(loopback.port()); }
    void addRoutes();
    // Passing the stop signal lets paced or stalled sends give up on shutdown.
    void send(const SiteResponse &response, httplib::Response &out) const
    {
        writeSiteResponse(response, out, loopback.stopSignal());
    }
    std::optional<SiteResponse> overrideFor(const std::string &target) const;
    SiteResponse searchResponse(const httplib::Request &request) const;
    SiteResponse trackPageResponse(qint64 id) const;
};

// The exact target, query included, is tried first, then the path without its query.
std::optional<SiteResponse> TestSite::Impl::overrideFor(const std::string &target) const
{
    const std::lock_guard lock(mutex);
    if (overrides.empty())
        return std::nullopt;
    auto found = overrides.find(target);
    if (found == overrides.end())
        found = overrides.find(target.substr(0, target.find('?')));
    if (found == overrides.end())
        return std::nullopt;
    // A copy is returned so it can be sent after the lock is released.
    return found->second;
}

SiteResponse TestSite::Impl::searchResponse(const httplib::Request &request) const
{
    // The snapshot and settings are copied under the lock, and the search then runs without it.
    std::shared_ptr<const Catalogue> tracks;
    int rowsPerPage = 0;
    PageEncoding pageEncoding{};
    {
        const std::lock_guard lock(mutex);
        tracks = catalogue;
        rowsPerPage = pageSize;
        pageEncoding = encoding;
    }
    // The raw q is echoed in links, while the decoded form is searched and shown. A missing q
    // gives an empty matcher, no hits and the no-results page.
    const std::string rawQuery = rawParameter(request.target, "q").value_or(std::string());
    const QString query = formDecoded(rawQuery);
    const TrackMatcher matcher(query);
    std::vector<const SiteTrack *> hits;
    for (std::size_t i = 0; i < tracks->tracks.size(); ++i) {
        if (matcher.matches(tracks->haystacks[i]))
            hits.push_back(&tracks->tracks[i]);
    }
    if (hits.empty())
        return SiteResponse::html(noResultsPageHtml(query), pageEncoding);

    ResultPage page;
    page.rawQuery = QString::fromUtf8(rawQuery);
    // A page below 1 becomes 1. A page past the end gets no rows, and no pager because page
    // exceeds pageCount.
    page.page = static_cast<int>(std::max<std::int64_t>(1, numberParameter(request, "page", 1)));
    // This is ceiling division. With 45 hits at 20 rows there are 3 pages, and page 3 shows rows
    // 41 to 45. setPageSize keeps rowsPerPage at least 1.
    page.pageCount = static_cast<int>((hits.size() + rowsPerPage - 1) / rowsPerPage);
    const std::size_t first = static_cast<std::size_t>(page.page - 1) * rowsPerPage;
    page.firstNumber = static_cast<int>(first) + 1;
    for (std::size_t i = first; i < hits.size() && i < first + rowsPerPage; ++i)
        page.rows.push_back(hits[i]);
    return SiteResponse::html(resultPageHtml(page), pageEncoding);
}

SiteResponse TestSite::Impl::trackPageResponse(qint64 id) const
{
    std::shared_ptr<const Catalogue> tracks;
    PageEncoding pageEncoding{};
    {
        const std::lock_guard lock(mutex);
        tracks = catalogue;
        pageEncoding = encoding;
    }
    const auto found = tracks->indexById.find(id);
    // An unknown id gets the 404 error page.
    if (found == tracks->indexById.end())
        return SiteResponse::error(404);
    return SiteResponse::html(trackPageHtml(tracks->tracks[found->second], host()), pageEncoding);
}

void TestSite::Impl::addRoutes()
{
    httplib::Server &server = loopback.server();
    // Overrides win over every route, including targets that no route serves.
    server.set_pre_routing_handler(
        [this](const httplib::Request &request, httplib::Response &response) {
            log.add(LoggedRequest::from(request));
            if (const auto custom = overrideFor(request.target)) {
                send(*custom, response);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // The page is built first and then paced. pagePace sets how the body is dribbled, and hold
    // delays the start.
    server.Get("/search", [this](const httplib::Request &request, httplib::Response &response) {
        SiteResponse page = searchResponse(request);
        TransferPace pace;
        {
            const std::lock_guard lock(mutex);
            pace = pagePace;
        }
        page.bytesPerTick = pace.bytesPerTick;
        page.tickDelay = pace.tickDelay;
        // waitFor returns true only when the server is stopping, and then nothing is sent. If the
        // hold simply runs out, the page goes out.
        if (pace.hold.count() > 0 && loopback.stopSignal()->waitFor(pace.hold))
            return; // shutting down
        send(page, response);
    });
    server.Get("/endless", [this](const httplib::Request &request, httplib::Response &response) {
        // page stays one below the int maximum so that page + 1 in the next link cannot overflow.
        // rows is clamped to 0 through 1000, and last to 0 or more.
        const auto page = static_cast<int>(std::clamp<std::int64_t>(
            numberParameter(request, "page", 1), 1, std::numeric_limits<int>::max() - 1));
        const auto rows = static_cast<int>(
            std::clamp<std::int64_t>(numberParameter(request, "rows", 0), 0, 1000));
        const auto last = static_cast<int>(std::clamp<std::int64_t>(
            numberParameter(request, "last", 0), 0, std::numeric_limits<int>::max()));
        PageEncoding pageEncoding{};
        {
            const std::lock_guard lock(mutex);
            pageEncoding = encoding;
        }
        send(SiteResponse::html(endlessPageHtml(page, rows, last), pageEncoding), response);
    });
    // The route takes the digits after the last '-' of the final segment as the id and ignores the
    // slug text before them.
    server.Get(R"(/ringtone/[^/]*-(\d+))",
               [this](const httplib::Request &request, httplib::Response &response) {
                   send(trackPageResponse(numberMatch(request, 1)), response);
               });
    // audio makes one handler per content type. The id and file name in the path select the route
    // but do not change the bytes.
    const auto audio = [this](const QByteArray &type) {
        return [this, type](const httplib::Request &, httplib::Response &response) {
            AudioPace pace;
            SiteSound kind = SiteSound::Silence;
            {
                const std::lock_guard lock(mutex);
                pace = audioPace;
                kind = sound;
            }
            QByteArray bytes;
            // Silence sends MP3 frames even on the .m4r route. Chime sends the M4R clip only for
            // audio/mp4.
            if (kind == SiteSound::Silence)
                bytes = silentMp3(pace.frames);
            else if (type == "audio/mp4")
                bytes = chimeM4r();
            else
                bytes = chimeMp3(pace.frames);
            SiteResponse file = SiteResponse::bytes(bytes, type);
            file.bytesPerTick = pace.bytesPerTick;
            file.tickDelay = pace.tickDelay;
            send(file, response);
        };
    };
    server.Get(R"(/(preview|mp3)/\d+/[^/]+\.mp3)", audio("audio/mpeg"));
    server.Get(R"(/iphone/\d+/[^/]+\.m4r)", audio("audio/mp4"));
    // /blob/<size> sends generated bytes of that size. The query options chunked, tick, delay,
    // drop and stall shape delivery, and -1 disables drop and stall.
    server.Get(R"(/blob/(\d+))",
               [this](const httplib::Request &request, httplib::Response &response) {
                   SiteResponse blob = SiteResponse::generated(numberMatch(request, 1));
                   blob.chunked = numberParameter(request, "chunked", 0) != 0;
                   blob.bytesPerTick = static_cast<int>(numberParameter(request, "tick", 0));
                   blob.tickDelay = std::chrono::milliseconds(numberParameter(request, "delay", 0));
                   blob.dropAfter = numberParameter(request, "drop", -1);
                   blob.stallAfter = numberParameter(request, "stall", -1);
                   send(blob, response);
               });
    // The to value arrives decoded by httplib, and the status defaults to 302.
    server.Get("/redirect", [this](const httplib::Request &request, httplib::Response &response) {
        send(SiteResponse::redirect(QByteArray::fromStdString(request.get_param_value("to")),
                                    static_cast<int>(numberParameter(request, "status", 302))),
             response);
    });
    // Each hop adds one, so /loop/5 redirects to /loop/6 and a client that follows redirects never
    // arrives.
    server.Get(
        R"(/loop/(\d+))", [this](const httplib::Request &request, httplib::Response &response) {
            send(SiteResponse::redirect("/loop/" + QByteArray::number(numberMatch(request, 1) + 1)),
                 response);
        });
    // Any numeric status is answered with the error page carrying that status.
    server.Get(R"(/status/(\d+))",
               [this](const httplib::Request &request, httplib::Response &response) {
                   send(SiteResponse::error(static_cast<int>(numberMatch(request, 1))), response);
               });
    // Each query parameter becomes one Set-Cookie header with Path=/. httplib keeps params as a
    // multimap, so a repeated name yields repeated headers.
    server.Get("/cookie/set", [this](const httplib::Request &request, httplib::Response &response) {
        SiteResponse answer = SiteResponse::bytes("cookies set", "text/plain");
        for (const auto &[name, value] : request.params)
            answer.headers.append(
                {"Set-Cookie", QByteArray::fromStdString(name + "=" + value + "; Path=/")});
        send(answer, response);
    });
    // The Cookie header comes back as plain text, and the body is empty if the request sent none.
    server.Get(
        "/cookie/show", [this](const httplib::Request &request, httplib::Response &response) {
            send(SiteResponse::bytes(QByteArray::fromStdString(request.get_header_value("Cookie")),
                                     "text/plain"),
                 response);
        });
}

TestSite::TestSite(std::vector<SiteTrack> tracks, int port, int workers)
    : d(std::make_unique<Impl>(port, workers))
{
    // The catalogue is set before the routes are added and the server starts, so no handler sees a
    // null catalogue.
    d->catalogue = makeCatalogue(std::move(tracks));
    d->addRoutes();
    d->loopback.start();
}

TestSite::~TestSite() = default;

QString TestSite::root() const
{
    return QStringLiteral("http://") + d->host();
}

QString TestSite::host() const
{
    return d->host();
}

int TestSite::port() const
{
    return d->loopback.port();
}

void TestSite::setTracks(std::vector<SiteTrack> tracks)
{
    // The new catalogue is built outside the lock, and only the pointer swap happens under it, so
    // searches already running keep their snapshot.
    auto catalogue = makeCatalogue(std::move(tracks));
    const std::lock_guard lock(d->mutex);
    d->catalogue = std::move(catalogue);
}

std::vector<SiteTrack> TestSite::tracks() const
{
    const std::lock_guard lock(d->mutex);
    return d->catalogue->tracks;
}

void TestSite::setPageSize(int rows)
{
    const std::lock_guard lock(d->mutex);
    // Keeping at least one row per page stops the page-count division from dividing by zero.
    d->pageSize = std::max(1, rows);
}

void TestSite::setAudioPace(AudioPace pace)
{
    const std::lock_guard lock(d->mutex);
    d->audioPace = pace;
}

void TestSite::setSound(SiteSound sound)
{
    const std::lock_guard lock(d->mutex);
    d->sound = sound;
}

void TestSite::setPagePace(TransferPace pace)
{
    const std::lock_guard lock(d->mutex);
    d->pagePace = pace;
}

void TestSite::setPageEncoding(PageEncoding encoding)
{
    const std::lock_guard lock(d->mutex);
    d->encoding = encoding;
}

// The key is compared against request targets. A key with a query matches only that exact request,
// while a bare path covers every query on that path. A later call for the same key replaces the
// earlier response.
void TestSite::setResponse(const QString &target, SiteResponse response)
{
    const std::lock_guard lock(d->mutex);
    d->overrides.insert_or_assign(target.toStdString(), std::move(response));
}

void TestSite::removeResponse(const QString &target)
{
    const std::lock_guard lock(d->mutex);
    d->overrides.erase(target.toStdString());
}

void TestSite::clearResponses()
{
    const std::lock_guard lock(d->mutex);
    d->overrides.clear();
}

std::vector<LoggedRequest> TestSite::requests() const
{
    return d->log.all();
}

// Each logged request's path() is compared for exact equality with the UTF-8 bytes of path.
std::vector<LoggedRequest> TestSite::requestsTo(const QString &path) const
{
    std::vector<LoggedRequest> matching = d->log.all();
    const QByteArray wanted = path.toUtf8();
    std::erase_if(matching,
                  [&wanted](const LoggedRequest &request) { return request.path() != wanted; });
    return matching;
}

void TestSite::clearRequests()
{
    d->log.clear();
}
