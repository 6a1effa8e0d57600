// belvox-demo-site [--port N]: serves the generated catalogue on 127.0.0.1
// until SIGINT or SIGTERM. The first line on stdout is the site's root.

#include "testsite/testSite.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>

namespace {

int portArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            return std::atoi(argv[++i]);
        if (std::strncmp(argv[i], "--port=", 7) == 0)
            return std::atoi(argv[i] + 7);
        std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
        std::exit(2);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int port = portArgument(argc, argv);

    // Blocked before the server threads start, so only sigwait() sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        TestSite site(defaultCatalogue(), port);
        // Half a minute of audio at about 100 kB/s: long enough to watch
        // several progress bars move side by side.
        site.setAudioPace({760, 10000, std::chrono::milliseconds(100)});
        // Something to hear in a preview and in the saved files.
        site.setSound(SiteSound::Chime);
        // Result pages at the pace of a real site, so the search is seen working.
        site.setPagePace({4096, std::chrono::milliseconds(50)});
        std::printf("%s\n", site.root().toUtf8().constData());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "belvox-demo-site: %s\n", error.what());
        return 1;
    }
    return 0;
}
