#pragma once

// belvox-cli run to its end as a user runs it, for the tests of its commands.
#include <QProcess>
#include <QString>
#include <QStringList>

struct CliRun
{
    int status = -1; // -1 when it crashed or did not end within two minutes
    QString out;
    QString err;
};

inline CliRun
runCli(const QString &program, const QStringList &arguments,
       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    CliRun result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}
