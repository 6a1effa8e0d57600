/*
 * Builds the local site's generated track catalogue and derives each track's address fragments,
 * file names and search hits. urlFragment reduces text to ASCII letters and digits joined by
 * single hyphens, and trackPagePath and trackFileName build on it. defaultCatalogue combines fixed
 * artist and title lists by index arithmetic into 4000 rows, and numbers repeated artist/title
 * pairs as takes. TrackMatcher splits a query into lower-case words once, and haystack builds the
 * lower-case text that matches expects, so callers can compute it once per track.
 */
#include "testsite/siteCatalogue.h"

#include <QHash>

#include <array>

// Non-ASCII letters such as 'é' or Cyrillic count as separators, so "Zoé Moreau" gives
// "Zo-Moreau". An all-Cyrillic text keeps nothing and falls back to "track".
QString urlFragment(const QString &text, bool lowerCase)
{
    QString result;
    for (const QChar c : text) {
        // The ASCII test comes first because isLetterOrNumber alone accepts any Unicode letter. A
        // separator before the first kept character adds nothing, and a run of separators adds one
        // '-' because of the endsWith check.
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            result.append(lowerCase ? c.toLower() : c);
        else if (!result.isEmpty() && !result.endsWith(u'-'))
            result.append(u'-');
    }
    // A trailing run of separators leaves a '-' at the end, and it is cut here so the fragment
    // ends in a letter or digit.
    while (result.endsWith(u'-'))
        result.chop(1);
    return result.isEmpty() ? QStringLiteral("track") : result;
}

// Example: row 0 is "Amber Lane", "Sweet Love", id 100000, which gives
// "/ringtone/amber-lane-sweet-love-100000". The id comes last, after a hyphen.
QString trackPagePath(const SiteTrack &track)
{
    return QStringLiteral("/ringtone/%1-%2")
        .arg(urlFragment(track.artist + u' ' + track.title, true))
        .arg(track.id);
}

// Case is kept here, so the same track gives "Amber-Lane-Sweet-Love".
QString trackFileName(const SiteTrack &track)
{
    return urlFragment(track.artist, false) + u'-' + urlFragment(track.title, false);
}

std::vector<SiteTrack> defaultCatalogue()
{
    // There are 40 artists, chosen by (i * 7) % 40. Because 7 and 40 share no factor, each run of
    // 40 rows uses every artist once, in a spread order.
    static constexpr std::array artists{
        u"Amber Lane",     u"Blue Harbor",    u"Crystal Rivers", u"Daniel Moore",
        u"Echo Valley",    u"Fiona Grant",    u"Golden Hour",    u"Harper Stone",
        u"Indigo Fields",  u"Jade Wilson",    u"Kite Runners",   u"Luna Park",
        u"Zoé Moreau",     u"José Álvarez",   u"Björn Ågren",    u"Renée Dubois",
        u"Chloé Fontaine", u"Jürgen Weiß",    u"Noémie Laurent", u"Søren Lund",
        u"Алёна Светлова", u"Группа Звезда",  u"Иван Петров",    u"Белые Ночи",
        u"Марина Орлова",  u"Сергей Волков",  u"Тёплый Ветер",   u"Северное Сияние",
        u"Mira Kowalski",  u"Neon Avenue",    u"Oscar Bell",     u"Paper Lanterns",
        u"Quiet Storm",    u"Rosa Martínez",  u"Silver Coast",   u"The Night Owls",
        u"Ugo Bellini",    u"Velvet Morning", u"Willow Creek",   u"Yuki Tanaka",
    };
    static constexpr std::array adjectives{
        u"Sweet",  u"Endless", u"Summer", u"Broken",   u"Golden", u"Silent",  u"Wild",
        u"Secret", u"First",   u"Lovely", u"Electric", u"Sunny",  u"Midnight"};
    static constexpr std::array nouns{u"Love",  u"Heart",       u"Dream",    u"Lover",
                                      u"Night", u"Love Letter", u"Rain",     u"Love Story",
                                      u"Fire",  u"Road",        u"Lovesong", u"Light"};
    static constexpr std::array cyrillicTitles{u"Моя любовь",   u"Последняя ночь",
                                               u"Тёплый дождь", u"Белое сердце",
                                               u"Мечта",        u"Любовь и море"};
    static constexpr std::array accentedTitles{u"Été éternel", u"Cœur brisé", u"Mañana",
                                               u"Canción de amor", u"Über den Wolken"};

    // Ids step by 7 from 100000, so they are unique and the last row (i = 3999) has id 127993.
    constexpr int count = 4000;
    std::vector<SiteTrack> tracks;
    tracks.reserve(count);
    QHash<QString, int> takes;
    for (int i = 0; i < count; ++i) {
        SiteTrack track;
        track.id = 100000 + 7LL * i;
        track.artist = QString::fromUtf16(artists[(i * 7) % artists.size()]);
        // Each tenth row at offset 3 gets a Cyrillic title, and each at offset 7 an accented one.
        // The rest take the adjective i % 13 and the noun (i / 13) % 12, so a word pair comes back
        // only every 156 rows.
        if (i % 10 == 3)
            track.title = QString::fromUtf16(cyrillicTitles[(i / 10) % cyrillicTitles.size()]);
        else if (i % 10 == 7)
            track.title = QString::fromUtf16(accentedTitles[(i / 10) % accentedTitles.size()]);
        else
            track.title = QString::fromUtf16(adjectives[i % adjectives.size()]) + u' ' +
                          QString::fromUtf16(nouns[(i / adjectives.size()) % nouns.size()]);
        // Rows 49, 99 and so on, 80 in all, get " (Remix)" appended before the duplicate check.
        if (i % 50 == 49)
            track.title += QStringLiteral(" (Remix)");
        // A pair already in the catalogue becomes a second take, so every row
        // saves under a name of its own, as uploads on a real site mostly do.
        const QString pair = track.artist + u'\n' + track.title;
        // takes counts each artist/title pair. The first row keeps its title and the second gets "
        // (Take 2)". The '\n' in the key keeps "A B"+"C" apart from "A"+"B C".
        if (const int take = ++takes[pair]; take > 1)
            track.title += QStringLiteral(" (Take %1)").arg(take);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// The query is split on ' ' only. SkipEmptyParts drops the empty words that repeated blanks would
// give, but tabs stay inside a word.
TrackMatcher::TrackMatcher(const QString &query)
    : m_words(query.toLower().split(u' ', Qt::SkipEmptyParts))
{
}

bool TrackMatcher::matches(const QString &lowerCaseHaystack) const
{
    // An empty or all-blank query matches nothing rather than everything.
    if (m_words.isEmpty())
        return false;
    // Words are plain substrings that may match in any order, so "love" matches "Lovesong" and
    // "Love Letter" alike.
    for (const QString &word : m_words) {
        if (!lowerCaseHaystack.contains(word))
            return false;
    }
    return true;
}

// Artist and title are joined with a blank so query words can hit either part, and the result is
// lower-cased as matches requires.
QString TrackMatcher::haystack(const SiteTrack &track)
{
    return (track.artist + u' ' + track.title).toLower();
}
