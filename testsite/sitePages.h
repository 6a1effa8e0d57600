#pragma once

#include "testsite/siteCatalogue.h"

#include <QString>

#include <vector>

// One page of search results.
struct ResultPage
{
    QString rawQuery;                    // q exactly as it arrived, still encoded
    std::vector<const SiteTrack *> rows; // the tracks of this page
    int firstNumber = 1;                 // number shown in the first row
    int page = 1;
    int pageCount = 1;
};

// How many later pages a result page links to, as the real site's pager does.
constexpr int PagerLinks = 20;

QString resultPageHtml(const ResultPage &page);
// Page `page` of a result list that never runs out: `rows` rows, each with a
// track link, title and artist; a data path back to /endless; and a pager
// link to the next page unless page has reached `last` (0: never).
QString endlessPageHtml(int page, int rows, int last);
// The answer to a query without hits.
QString noResultsPageHtml(const QString &query);
// A track page whose script names the preview file on host ("127.0.0.1:PORT").
QString trackPageHtml(const SiteTrack &track, const QString &host);
