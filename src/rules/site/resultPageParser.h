#pragma once

#include "rules/tracks/resultList.h"

#include <QStringView>

// Appends one record per result row of page to list and returns the list's
// length afterwards (the running total of the search).
qsizetype ParseResultPage(QStringView page, TResultList &list = ResultList);
