#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// How far the update files have come, as the user sees it while they arrive.
class UpdateProgress
{
public:
    virtual ~UpdateProgress() = default;

    // Bytes of all files received so far.
    virtual void setReceived(qint64 bytes) = 0;
    // True once the user has asked to stop the download.
    virtual bool cancelled() const = 0;
};

// What an update run shows: its progress and its one question. The windows
// implement it; the update component itself never opens a window. The run
// happens on the calling thread, so an implementation may let pending events
// through whenever it is called.
class UpdateUserInterface
{
public:
    virtual ~UpdateUserInterface() = default;

    // Shown while files of totalBytes together arrive; gone when released.
    virtual std::unique_ptr<UpdateProgress> showProgress(qint64 totalBytes) = 0;
    // Whether to restart now that a new version has been installed.
    virtual bool confirmRestart(const QString &question) = 0;
};
