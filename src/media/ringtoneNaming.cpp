/*
 * Derives the names a ringtone carries: trackTags fills a missing title and artist from the file's
 * base name and trims both to TagLimit, ringtoneTags appends the ringtone suffix to the title, and
 * fileName passes those results to DownloadFileName with the kind's extension.
 */
#include "media/ringtoneNaming.h"

#include "rules/tracks/downloadFileName.h"

#include <QFileInfo>

namespace RingtoneNaming {

namespace {

constexpr qsizetype TagLimit = 200;

// Cut to TagLimit code units, never between the halves of a pair.
void limit(QString &text)
{
    if (text.size() <= TagLimit)
        return;
    text.truncate(TagLimit);
    // A cut that leaves a high surrogate last would keep half a pair, so that unit goes too and
    // the text ends at 199 units.
    if (text.back().isHighSurrogate())
        text.chop(1);
}

} // namespace

MediaTags trackTags(const MediaTags &fileTags, const QString &path)
{
    MediaTags tags = fileTags;
    const QString base = QFileInfo(path).completeBaseName().trimmed();
    QString artist;
    QString title = base;
    // The first separator in the list that splits the name wins, so "A__B - C" gives artist "A"
    // and title "B - C".
    for (const QString &separator : {QStringLiteral("__"), QStringLiteral(" - ")}) {
        const qsizetype at = base.indexOf(separator);
        // Both sides must hold text: "__Song" or "Band__" stays whole as the title.
        if (at > 0 && at + separator.size() < base.size()) {
            artist = base.left(at).trimmed();
            title = base.mid(at + separator.size()).trimmed();
            break;
        }
    }
    if (tags.title.isEmpty())
        tags.title = title;
    if (tags.artist.isEmpty())
        tags.artist = artist;
    // A file's tags can hold anything; a name or a phone's list shows little.
    limit(tags.title);
    limit(tags.artist);
    return tags;
}

MediaTags ringtoneTags(const MediaTags &track)
{
    return MediaTags{track.title + QStringLiteral(" (ringtone)"), track.artist};
}

QString extension(RingtoneKind kind)
{
    return kind == RingtoneKind::M4r ? QStringLiteral(".m4r") : QStringLiteral(".mp3");
}

QString fileName(const MediaTags &track, RingtoneKind kind)
{
    return DownloadFileName::composeWithExtension(track.artist, ringtoneTags(track).title,
                                                  extension(kind));
}

} // namespace RingtoneNaming
