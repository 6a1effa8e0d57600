#include "media/ringtoneNaming.h"

#include "rules/tracks/downloadFileName.h"

#include <QFileInfo>

namespace RingtoneNaming {

MediaTags trackTags(const MediaTags &fileTags, const QString &path)
{
    MediaTags tags = fileTags;
    if (!tags.title.isEmpty() && !tags.artist.isEmpty())
        return tags;
    const QString base = QFileInfo(path).completeBaseName().trimmed();
    QString artist;
    QString title = base;
    for (const QString &separator : {QStringLiteral("__"), QStringLiteral(" - ")}) {
        const qsizetype at = base.indexOf(separator);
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
