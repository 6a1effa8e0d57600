#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TDownloadThread;

// Source code of records found on the ringtone site's result pages: their
// url is a track page that must be resolved before downloading.
constexpr std::int32_t EngineAudiko = 3;

// One found track.
struct Tmp3
{
    std::int64_t aid = 0;
    std::int64_t owner_id = 0;
    QString artist;
    QString title;
    QString duration;
    std::int32_t duration_int = 0;
    QString bitrate;
    QString url;
    QString filename;
    QString path;
    std::int32_t engine = 0;
    // The download worker while this record's download command runs.
    std::shared_ptr<TDownloadThread> hThread;
};

using TResultList = std::vector<Tmp3>;

// The list behind the result grid: grid row r shows ResultList[r - 1].
extern TResultList ResultList;

// Sorts by artist followed by title, a-z folded to A-Z, ordinal; the
// unstable quicksort order of equal keys is what the grid shows.
void SortResults(TResultList &list = ResultList);

// True when no record has a download worker.
bool NoActiveDownloads(const TResultList &list = ResultList);

// The sort key of a record, exposed for tests.
QString SortKey(const Tmp3 &record);
