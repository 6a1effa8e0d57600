#pragma once

enum class TCloseAction;
class DownloadCommands;

inline constexpr char CloseConfirmationText[] =
    "All of your unfinished downloads will be lost. Are you sure you want to continue? "
    "Press OK to continue, or Cancel.";

// Decides whether the main window may close. With downloads active it asks
// first; on OK it refuses new downloads, shows the wait window, stops each
// active download in list order and deletes what it wrote (its temporary
// file, and the target only when that download completed it itself), then
// hides the wait window and lets the window close. Cancel changes nothing.
void CloseWithActiveDownloads(DownloadCommands &downloads, TCloseAction &Action);
