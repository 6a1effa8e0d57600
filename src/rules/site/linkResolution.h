#pragma once

#include <QString>
#include <QStringView>

class HttpClient;

// Which file of a track the user asked for.
enum class RingtoneFormat
{
    Mp3,
    Iphone
};

namespace LinkResolution {

// "http:" + the trimmed value after the first link marker of a track page, up
// to the next apostrophe; empty when the marker, the apostrophe or the value
// is missing.
QString previewLink(QStringView page);

// Every occurrence of what, matched without regard to case and scanned left
// to right without overlaps, replaced by with.
QString replaceIgnoringCase(QStringView text, QStringView what, QStringView with);

// The address of the requested file derived from a preview link: "preview"
// becomes "mp3" or "iphone", and for the iPhone ".mp3" then becomes ".m4r".
QString formatVariant(const QString &link, RingtoneFormat format);

// previewLink() turned into the requested variant; empty without a link.
QString downloadUrlFromPage(QStringView page, RingtoneFormat format);

// The page at SiteRoot() + trackUrl fetched with client, or empty text when
// the request fails for any reason or the joined address would leave the
// site (see joinOnRoot), in which case nothing is requested.
QString fetchTrackPage(HttpClient &client, const QString &trackUrl);

// The file address of the track page at SiteRoot() + trackUrl in format,
// fetched with client as it is set up; empty text when the page yields none.
QString resolve(HttpClient &client, const QString &trackUrl, RingtoneFormat format);

// What a resolution found, or why it found nothing.
struct Resolution
{
    enum class Failure
    {
        None,
        PageUnavailable, // the page could not be fetched, or its address would leave the site
        NoAudioLink,     // the page names no file
    };
    QString url;
    Failure failure = Failure::None;
    // In plain words, to follow a colon: "connection refused", "HTTP 404",
    // "the track page has no audio link". Empty on success.
    QString reason;
};

// resolve(), telling why when it finds nothing. A request that the client's
// own callbacks end (a cancel) raises its HttpError of kind Cancelled.
Resolution resolveExplained(HttpClient &client, const QString &trackUrl, RingtoneFormat format);

} // namespace LinkResolution
