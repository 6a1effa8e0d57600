#pragma once

#include "rules/tracks/resultList.h"
#include "testsite/siteCatalogue.h"
#include "testsite/siteResponse.h"

#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <vector>

// The records a search of the local site would have found for these tracks,
// in this order.
inline TResultList RecordsFor(const std::vector<SiteTrack> &tracks)
{
    TResultList records;
    for (const SiteTrack &track : tracks) {
        Tmp3 &record = records.emplace_back();
        record.aid = track.id;
        record.artist = track.artist;
        record.title = track.title;
        record.url = trackPagePath(track);
        record.engine = EngineAudiko;
    }
    return records;
}

// The local site's address of a track's file: "mp3" (the default), "iphone" or "preview".
inline QString AudioPath(const SiteTrack &track, const QString &format = QStringLiteral("mp3"))
{
    const QString extension =
        format == QStringLiteral("iphone") ? QStringLiteral(".m4r") : QStringLiteral(".mp3");
    return QStringLiteral("/%1/%2/").arg(format).arg(track.id) + trackFileName(track) + extension;
}

// A body that sends a little, then goes silent with the connection open.
inline SiteResponse StalledBody()
{
    SiteResponse response = SiteResponse::generated(200000);
    response.stallAfter = 20000;
    return response;
}

// What a folder holds, hidden entries included, by name; files only unless
// kinds says otherwise.
inline QStringList FolderEntries(const QString &path, QDir::Filters kinds = QDir::Files)
{
    return QDir(path).entryList(kinds | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline QByteArray ContentOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the calls that workers hand over to the object it watches.
class HandOverCounter final : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};
