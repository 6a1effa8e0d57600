// Measures the time from starting the process to the main window being shown,
// with the update check skipped, with no update endpoint, with an endpoint
// that answers "no update", and with one that accepts the request but never
// answers. Each start is a fresh process (this program run with --child);
// the clock runs in the parent from the moment it starts the child.
#include "net/httpClient.h"
#include "rules/versionInfo.h"
#include "testsite/updateEndpoint.h"
#include "ui/desktop/belvoxApplication.h"
#include "ui/forms/mainUnit.h"
#include "ui/forms/settingsUnit.h"
#include "ui/forms/waitUnit.h"
#include "ui/widgets/messageBox.h"
#include "update/webUpdateConnectivity.h"
#include "update/webUpdateProductKey.h"
#include "update/webUpdateSignature.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each of the three quick modes is started this many times; the silent endpoint is timed only
// once, after them.
constexpr int FastRuns = 7;
// Every child gets this as BELVOX_SITE, and the skipped and absent modes get it as their update
// site too.
constexpr const char *ClosedSite = "http://127.0.0.1:9";

// The start-up of main(), reporting on stdout once the main window is exposed.
int runChild(int argc, char **argv, const QString &mode, const QByteArray &publicKey)
{
    HttpClient::globalInit();
    BelvoxApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Belvox"));
    int messages = 0;
    // The responder counts each message box and answers false at once, so a box does not hold up
    // the start; the count goes into the "shown" line.
    MessageBox::setResponder([&messages](MessageBox::Kind, const QString &) {
        ++messages;
        return false;
    });
    // Only "skipped" swaps in a check that returns false; every other mode keeps the real check
    // against BELVOX_UPDATE_SITE.
    if (mode == QLatin1String("skipped"))
        UpdateConnectivity::replaceCheck([](const QString &) { return false; });
    // An empty key keeps the built-in one. Only "no-update" passes the public key that the parent
    // signed its release with.
    if (!publicKey.isEmpty())
        ReplaceProductUpdatePublicKey(publicKey);

    // The declaration order makes the unique_ptrs destroy the wait form, then the settings form,
    // then their parent, the main form.
    auto mainForm = std::make_unique<T_mainForm>();
    auto settingsForm = std::make_unique<T_settingsForm>(mainForm.get());
    auto waitForm = std::make_unique<T_waitForm>(mainForm.get());
    mainForm->show();
    if (!QTest::qWaitForWindowExposed(mainForm.get()))
        return 1;
    // "shown N" reports N message boxes. The flush is needed because stdout is a pipe, and the
    // parent stops its clock at the first newline.
    std::printf("shown %d\n", messages);
    std::fflush(stdout);
    return 0;
}

// Milliseconds from starting a child until it reports its window shown.
double startUpMs(const QString &mode, const QString &site, const QByteArray &publicKey)
{
    // Each start gets a fresh, empty home and config folder, so no settings carry over between
    // runs; the folder is removed when this returns.
    const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("BELVOX_SITE"), QString::fromLatin1(ClosedSite));
    environment.insert(QStringLiteral("BELVOX_UPDATE_SITE"), site);

    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's stderr passes straight through, and only its stdout is read here.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    // An empty key is passed as an empty hex argument, and the child decodes that back to an empty
    // key.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, QString::fromLatin1(publicKey.toHex())});
    QByteArray output;
    // The loop reads until a newline arrives or 30 s pass without data, and the time is taken at
    // once, before waiting for the child to exit.
    while (!output.contains('\n') && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Waiting for the exit keeps this child from overlapping the next timed start.
    child.waitForFinished(30000);
    if (!output.startsWith("shown ")) {
        std::fprintf(stderr, "%s: the window was not shown\n", qPrintable(mode));
        // The -1 is returned like a time and enters the report along with the real runs.
        return -1;
    }
    if (!output.startsWith("shown 0"))
        std::fprintf(stderr, "%s: a message box was shown\n", qPrintable(mode));
    return ms;
}

// The vector is taken by value and sorted as a copy, so the median is sorted[size/2] (index 3 of
// 7), while the run times print in the order they ran.
void report(const char *what, std::vector<double> ms)
{
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-34s median %8.1f ms   min %8.1f   max %8.1f   (", what,
                sorted[sorted.size() / 2], sorted.front(), sorted.back());
    for (size_t i = 0; i < ms.size(); ++i)
        std::printf(i ? " %.1f" : "%.1f", ms[i]);
    std::printf(")\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const QByteArray key = argc >= 4 ? QByteArray::fromHex(argv[3]) : QByteArray();
        return runChild(argc, argv, QString::fromLatin1(argv[2]), key);
    }
    QCoreApplication app(argc, argv);

    // A new key pair is made on each run; the release is signed with the secret key.
    const UpdateSignature::KeyPair keys = UpdateSignature::generateKeyPair();
    UpdateEndpoint answering;
    UpdateRelease same;
    // The release carries the running program's own version, so the endpoint's answer means "no
    // update".
    same.version = VersionInfo::FileVersion();
    same.files = {{QStringLiteral("belvox"), QByteArray("the running program")}};
    answering.answerWith(UpdateSignature::sign(answering.publish(same), keys.secretKey));
    UpdateEndpoint silent;
    silent.neverAnswer();

    const QString closed = QString::fromLatin1(ClosedSite);
    startUpMs(QStringLiteral("skipped"), closed, {}); // warms the file cache

    std::vector<double> skipped, absent, noUpdate;
    // The modes take turns within each run, so any change in machine load is spread across all
    // three.
    for (int run = 0; run < FastRuns; ++run) {
        skipped.push_back(startUpMs(QStringLiteral("skipped"), closed, {}));
        absent.push_back(startUpMs(QStringLiteral("absent"), closed, {}));
        noUpdate.push_back(
            startUpMs(QStringLiteral("no-update"), answering.root(), keys.publicKey));
    }
    const double neverAnswers = startUpMs(QStringLiteral("silent"), silent.root(), {});

    std::printf("process start to main window shown (offscreen), %d runs each\n", FastRuns);
    report("update check skipped", skipped);
    report("update endpoint absent", absent);
    report("endpoint answers \"no update\"", noUpdate);
    report("endpoint accepts, never answers", {neverAnswers});
    std::printf("endpoint requests answered: %d\n", int(answering.receivedVersions().size()));
    return 0;
}
