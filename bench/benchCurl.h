#pragma once

#include "benchTiming.h"
#include "testsite/testSite.h"

#include <QProcess>
#include <QStringList>

// curl's arguments for fetching, in one run and in order, every page the site
// has been asked for since its log was last cleared.
inline QStringList curlFetchingLoggedPages(const TestSite &site)
{
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("--fail")};
    for (const LoggedRequest &request : site.requests()) {
        arguments << QStringLiteral("-o") << QStringLiteral("/dev/null")
                  << site.url(QString::fromUtf8(request.target));
    }
    return arguments;
}

// Median wall time of a whole curl process with these arguments.
inline double medianCurlMilliseconds(int runs, const QStringList &arguments)
{
    return medianMilliseconds(runs, [&] {
        QProcess curl;
        curl.start(QStringLiteral("curl"), arguments);
        curl.waitForFinished(-1);
    });
}
