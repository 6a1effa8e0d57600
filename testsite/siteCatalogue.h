#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One track the local ringtone site knows.
struct SiteTrack
{
    qint64 id = 0;
    QString artist;
    QString title;
};

// ASCII-only address fragment of a text: letters and digits kept (case kept
// unless lowerCase), every other run of characters one '-'; never empty.
QString urlFragment(const QString &text, bool lowerCase);

// "/ringtone/<slug>-<id>"
QString trackPagePath(const SiteTrack &track);
// The file name of the track's audio files, without extension.
QString trackFileName(const SiteTrack &track);

// A fixed generated catalogue of a few thousand tracks with Latin, accented
// and Cyrillic names; "love" matches well over a thousand of them.
std::vector<SiteTrack> defaultCatalogue();

// The site's notion of a hit: every word of the query occurs in "artist title",
// ignoring case.
class TrackMatcher
{
public:
    explicit TrackMatcher(const QString &query);
    bool isEmpty() const { return m_words.isEmpty(); }
    bool matches(const QString &lowerCaseHaystack) const;

    static QString haystack(const SiteTrack &track);

private:
    QStringList m_words;
};
