#include "net/httpClient.h"
#include "rules/versionInfo.h"
#include "ui/desktop/belvoxApplication.h"
#include "ui/forms/mainUnit.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "update/webUpdateRestart.h"
#include "workers/apiAudikoGet.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Answered before any window exists, so they work without a display too.
// Other arguments are left to Qt (-platform and the like) and otherwise ignored.
bool answeredFromCommandLine(int argc, char *argv[])
{
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("belvox %s\n", VersionInfo::ProductVersion().toUtf8().constData());
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("Usage: belvox [--help | --version]\n"
                    "Opens the Belvox window: search a ringtone site by artist or title and\n"
                    "save the tracks as MP3 or iPhone ringtones. belvox-cli does the same\n"
                    "from a terminal.\n");
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredFromCommandLine(argc, argv))
        return 0;
    HttpClient::globalInit();
    BelvoxApplication application(argc, argv);

    int exitCode = 0;
    {
        // Created first, the main window is the one whose closing ends the run.
        auto mainForm = std::make_unique<T_mainForm>();
        auto settingsForm = std::make_unique<T_settingsForm>(mainForm.get());
        auto waitForm = std::make_unique<T_waitForm>(mainForm.get());
        // An update installed during creation has started the new version.
        if (!RelaunchRequested())
            mainForm->show();
        exitCode = BelvoxApplication::exec();
        // A search still collecting when the window closed: its results are
        // discarded, but its thread must end before the list goes away.
        TapiAudikoGetThread::StopAllAndWait();
    }
    return exitCode;
}
