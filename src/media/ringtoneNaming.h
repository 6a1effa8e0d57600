#pragma once

#include "media/mediaTags.h"
#include "media/ringtoneSelection.h"

#include <QString>

// What a ringtone made from a track is called.
namespace RingtoneNaming {

// The track's title and artist: from its tags, each one that is missing from
// the file name. A name as Belvox saves downloads ("ARTIST__TITLE.mp3") or as
// players often do ("ARTIST - TITLE.mp3") gives both; any other gives the
// title alone.
MediaTags trackTags(const MediaTags &fileTags, const QString &path);

// The tags the ringtone carries: the title followed by " (ringtone)".
MediaTags ringtoneTags(const MediaTags &track);

// "ARTIST__TITLE (ringtone).mp3" or ".m4r", by the rules of a download's name.
QString fileName(const MediaTags &track, RingtoneKind kind);

// ".mp3" or ".m4r".
QString extension(RingtoneKind kind);

} // namespace RingtoneNaming
