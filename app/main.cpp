#include "app/mainUnit.h"
#include "app/waitUnit.h"
#include "platform/BelvoxApplication.h"
#include "platform/HttpClient.h"
#include "platform/update/WebUpdateRestart.h"
#include "search/apiAudikoGet.h"
#include "settings/settingsUnit.h"

#include <memory>

int main(int argc, char *argv[])
{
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
