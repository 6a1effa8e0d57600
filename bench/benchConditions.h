#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QSysInfo>

#include <cstdio>
#include <thread>

// The machine and build a benchmark ran on, printed before its figures: the
// same code gives other numbers on a loaded two-core machine or under a
// sanitizer, and a figure is only worth as much as what it was measured under.
inline void PrintBenchConditions()
{
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    QByteArray load = loadFile.open(QIODevice::ReadOnly) ? loadFile.readLine().trimmed() : "?";
#if defined(__OPTIMIZE__)
    const char *optimised = "optimised";
#else
    const char *optimised = "not optimised";
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const char *sanitised = ", under a sanitizer";
#else
    const char *sanitised = "";
#endif
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::printf("conditions: %u cores, load average %s, %s, %s build%s, Qt %s, platform %s\n",
                std::thread::hardware_concurrency(), load.constData(),
                qPrintable(QSysInfo::prettyProductName()), optimised, sanitised, qVersion(),
                platform.isEmpty() ? "default" : platform.constData());
}
