#include "net/httpClient.h"
#include "rules/versionInfo.h"
#include "ui/desktop/belvoxApplication.h"
#include "ui/forms/mainUnit.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "update/webUpdateRestart.h"
#include "workers/apiAudikoGet.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int UsageError = 64; // as belvox-cli, after sysexits' EX_USAGE

const char *const Usage = "Usage: belvox [--help | --version]\n"
                          "Opens the Belvox window: search a ringtone site by artist or title and\n"
                          "save the tracks as MP3 or iPhone ringtones. belvox-cli does the same\n"
                          "from a terminal.\n";

// The options Qt takes for itself (QGuiApplication, QApplication and the
// X11 platform), with one dash or two; those in the first list take the
// next argument as their value, or one after "=".
bool isQtOption(const std::string &option, bool &takesValue)
{
    static const std::set<std::string> withValue = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "qwindowicon",
                                                    "qwindowtitle",
                                                    "display",
                                                    "geometry",
                                                    "title",
                                                    "name",
                                                    "session",
                                                    "style",
                                                    "stylesheet",
                                                    "qmljsdebugger",
                                                    "fn",
                                                    "font",
                                                    "bg",
                                                    "background",
                                                    "fg",
                                                    "foreground",
                                                    "btn",
                                                    "button",
                                                    "visual",
                                                    "ncols",
                                                    "cmap",
                                                    "im",
                                                    "inputstyle"};
    static const std::set<std::string> alone = {"reverse", "nograb",      "dograb",
                                                "sync",    "widgetcount", "testability"};
    std::string name = option.substr(option.rfind("--", 0) == 0 ? 2 : 1);
    const std::string::size_type equals = name.find('=');
    const bool valueAttached = equals != std::string::npos;
    if (valueAttached)
        name.resize(equals);
    takesValue = !valueAttached && withValue.contains(name);
    return withValue.contains(name) || (!valueAttached && alone.contains(name));
}

// Answered before any window exists, so they work without a display too.
// Qt's own options are left to Qt; anything else is a usage error. Returns
// the exit code when the command line has been answered.
std::optional<int> answeredFromCommandLine(int argc, char *argv[])
{
    std::vector<std::string> ours;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        bool takesValue = false;
        if (argument.size() > 1 && argument[0] == '-' && argument != "--help" &&
            argument != "--version" && isQtOption(argument, takesValue)) {
            i += takesValue ? 1 : 0;
            continue;
        }
        ours.push_back(argument);
    }
    if (ours.empty())
        return std::nullopt;
    if (ours.size() == 1 && ours[0] == "--version") {
        std::printf("belvox %s\n", VersionInfo::ProductVersion().toUtf8().constData());
        return 0;
    }
    if (ours.size() == 1 && (ours[0] == "--help" || ours[0] == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // The argument is not echoed: it may hold anything, escape sequences too.
    std::fputs("belvox: unknown option\n", stderr);
    std::fputs(Usage, stderr);
    return UsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = answeredFromCommandLine(argc, argv))
        return *answered;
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
