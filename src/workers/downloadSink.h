#pragma once

#include <QString>

#include <cstdint>

// Why a download ended without its file.
struct DownloadFailure
{
    // In plain words, for a notice line, a row's tooltip or a terminal: the
    // system's words for a file error ("Permission denied", "No space left on
    // device"), "HTTP 404", "the connection was cut".
    QString reason;
    // The owner stopped it (a cancel, a close, Ctrl+C): not a failure to report.
    bool cancelled = false;
};

// Where a download worker reports how its transfer goes. The worker knows no
// window: the grid's row, a command-line progress line or a test's record
// each implement this. Calls arrive on the thread of the worker's uiContext,
// in order: progress values, then exactly one of completed or failed.
class DownloadSink
{
public:
    virtual ~DownloadSink() = default;

    // The share of the announced size received so far, in whole percent; only
    // values that differ from the last one reported.
    virtual void downloadProgress(std::int32_t row, int percent) = 0;
    // The bytes behind that value and the announced size, delivered just
    // before it, for a sink that shows the speed.
    virtual void downloadReceived(std::int32_t /*row*/, std::int64_t /*received*/,
                                  std::int64_t /*total*/)
    {
    }
    // The complete file now stands under its final name.
    virtual void downloadCompleted(std::int32_t row) = 0;
    // The transfer failed or was stopped; an earlier file of that name is
    // untouched.
    virtual void downloadFailed(std::int32_t row, const DownloadFailure &failure) = 0;
};
