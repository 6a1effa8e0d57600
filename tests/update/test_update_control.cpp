// The signed control file: its signature, its fields, and how versions compare.
#include "update/webUpdateControlFile.h"
#include "update/webUpdateSignature.h"
#include "update/webUpdateVersion.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <iterator>

namespace {

// 64 hex digits for a digest of 32 bytes of 0xaa, as controlFileFields checks.
const QByteArray Sha = QByteArray(64, 'a');

// Builds an unsigned control text with fixed fields; the argument replaces the file lines, and an
// empty one yields a text with no file.
QByteArray controlText(const QByteArray &fileLines = "file=belvox 5 " + Sha +
                                                     " http://127.0.0.1:1/update/files/belvox\n")
{
    return "BELVOX-UPDATE 1\n"
           "version=2.1.2.0\n"
           "date=15/03/2025\n"
           "time=14:30\n"
           "message=EXPIRED\n"
           "param=see the site\n" +
           fileLines;
}

using Mutation = std::function<QByteArray(QByteArray)>;

// The tool is expected next to the test binary.
QString signingToolPath()
{
    return QCoreApplication::applicationDirPath() + "/belvox-sign-update";
}

// Exit code the child uses to report that the filter could not be installed, so the test skips
// instead of failing.
constexpr int CannotForbid = 97;

// In a child before exec: chmod and its relatives fail with EPERM from here
// on, so a file's rights are only what its creation gave it.
bool forbidChangingRights()
{
    // Each jump on a match lands on the last statement: from the fchmod test 3 + 1 places on, from
    // fchmodat 2 + 1, from the third 1 + 1, all reaching the EPERM return; any other call falls
    // through to ALLOW. Without __NR_chmod the third test repeats fchmodat so the offsets still
    // hold.
    static sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 2, 0),
#ifdef __NR_chmod
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_chmod, 1, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 1, 0),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The kernel takes a filter from an unprivileged process only once no-new-privileges is set,
    // so that comes first; failure of either call returns false.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat makes a link report its own mode; only permission bits are kept, and -1 means the path
    // could not be examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Registering the function type lets it be a QTest data column.
Q_DECLARE_METATYPE(Mutation)

class TestUpdateControl : public QObject
{
    Q_OBJECT

private:
    // One key pair per test object, shared by every test that signs or verifies.
    UpdateSignature::KeyPair m_keys = UpdateSignature::generateKeyPair();

private Q_SLOTS:
    void signedFileVerifies()
    {
        const QByteArray body = controlText();
        const auto verified = UpdateSignature::verifiedBody(
            UpdateSignature::sign(body, m_keys.secretKey), m_keys.publicKey);
        QVERIFY(verified);
        // The verified body is the text as it was before signing, byte for byte.
        QCOMPARE(*verified, body);
    }

    // The rows find the signature by its "signature=" line: changes to the body before it, any
    // text after it, and a missing, shortened, non-Base64 or lone signature line must all fail.
    void alteredFileFails_data()
    {
        QTest::addColumn<Mutation>("mutate");
        QTest::addRow("version raised") << Mutation(
            [](QByteArray s) { return s.replace("version=2.1.2.0", "version=2.1.2.1"); });
        QTest::addRow("one bit in a digest") << Mutation([](QByteArray s) {
            // The first run of a's is in the file line's digest.
            s[s.indexOf("aaaa")] = 'b';
            return s;
        });
        QTest::addRow("line added before signature") << Mutation([](QByteArray s) {
            return s.insert(s.indexOf("signature="), "file=evil 1 " + Sha + " http://x/evil\n");
        });
        QTest::addRow("line added after signature")
            << Mutation([](QByteArray s) { return s + "version=9.9.9.9\n"; });
        QTest::addRow("signature removed")
            << Mutation([](QByteArray s) { return s.first(s.indexOf("signature=")); });
        QTest::addRow("signature truncated")
            << Mutation([](QByteArray s) { return s.first(s.size() - 10) + "\n"; });
        QTest::addRow("signature not Base64") << Mutation([](QByteArray s) {
            return s.first(s.indexOf("signature=")) + "signature=" + QByteArray(88, '#') + "\n";
        });
        QTest::addRow("only a signature line")
            << Mutation([](QByteArray s) { return s.sliced(s.indexOf("signature=")); });
    }
    void alteredFileFails()
    {
        QFETCH(Mutation, mutate);
        const QByteArray signedFile = UpdateSignature::sign(controlText(), m_keys.secretKey);
        QVERIFY(!UpdateSignature::verifiedBody(mutate(signedFile), m_keys.publicKey));
    }

    // The release tool: a key pair on disk, then a control file signed with it.
    void signingTool()
    {
        const QString tool = QCoreApplication::applicationDirPath() + "/belvox-sign-update";
        QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable(tool));
        const QTemporaryDir dir;
        const auto path = [&dir](const char *name) { return dir.filePath(name); };
        QCOMPARE(QProcess::execute(tool, {"keygen", path("release.key"), path("release.pub")}), 0);
        // None of the group or other read and write bits may be set on the secret key.
        QCOMPARE(QFile::permissions(path("release.key")) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QFile control(path("control.txt"));
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.write(controlText());
        control.close();
        QCOMPARE(QProcess::execute(tool, {"sign", path("release.key"), path("control.txt"),
                                          path("control.signed")}),
                 0);
        // A sign call one path short, naming a plain text file as key, must exit with 1.
        QCOMPARE(QProcess::execute(tool, {"sign", path("control.txt"), path("control.txt")}), 1);

        QFile publicKey(path("release.pub")), signedFile(path("control.signed"));
        QVERIFY(publicKey.open(QIODevice::ReadOnly) && signedFile.open(QIODevice::ReadOnly));
        const auto verified = UpdateSignature::verifiedBody(
            signedFile.readAll(), QByteArray::fromBase64(publicKey.readAll().trimmed()));
        QVERIFY(verified);
        QCOMPARE(*verified, controlText());
    }

    // The secret key is never readable by others, not even for a moment:
    // it is created with its final rights, so keygen works where changing
    // rights is forbidden, and a umask of 0 changes nothing.
    void keygenRights()
    {
        const QTemporaryDir dir;
        QProcess tool;
        // Runs in the forked child before exec: with umask 0 files keep exactly the mode they are
        // created with, and the filter makes any later chmod fail, so the modes checked below can
        // only come from creation.
        tool.setChildProcessModifier([] {
            ::umask(0);
            if (!forbidChangingRights())
                ::_exit(CannotForbid);
        });
        tool.start(signingToolPath(),
                   {"keygen", dir.filePath("release.key"), dir.filePath("release.pub")});
        QVERIFY(tool.waitForFinished());
        if (tool.exitCode() == CannotForbid)
            QSKIP("seccomp filters are not available here");
        QCOMPARE(tool.exitCode(), 0);
        // Exactly 0600 for the secret key and 0644 for the public one.
        QCOMPARE(modeOf(dir.filePath("release.key")), 0600);
        QCOMPARE(modeOf(dir.filePath("release.pub")), 0644);
    }

    // keygen claims both names or neither: an existing key, or a link that
    // would lead the key elsewhere, is refused with a message and left alone.
    void keygenNeverOverwrites_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addRow("secret key") << "release.key";
        QTest::addRow("public key") << "release.pub";
        QTest::addRow("link as secret key") << "release.key link";
        QTest::addRow("link as public key") << "release.pub link";
    }
    void keygenNeverOverwrites()
    {
        QFETCH(QString, existing);
        const QTemporaryDir dir;
        // Rows ending in " link" make the key name a link to the absent file "elsewhere"; the
        // others make a plain file with known contents.
        const bool link = existing.endsWith(" link");
        const QString name = existing.section(u' ', 0, 0);
        if (link) {
            QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath(name)));
        } else {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the key in use\n");
        }

        QProcess tool;
        tool.start(signingToolPath(),
                   {"keygen", dir.filePath("release.key"), dir.filePath("release.pub")});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        // Refusal is a normal exit with a nonzero code and an error naming the existing file.
        QVERIFY(tool.exitCode() != 0);
        const QByteArray message = tool.readAllStandardError();
        QVERIFY2(message.contains("already exists") && message.contains(name.toUtf8()),
                 message.constData());

        // Only the prepared entry may remain: keygen must neither write the other key nor follow
        // the link to create "elsewhere".
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{name});
        if (link) {
            QCOMPARE(QFileInfo(dir.filePath(name)).symLinkTarget(), dir.filePath("elsewhere"));
        } else {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), "the key in use\n");
        }
    }

    void otherKeyFails()
    {
        const QByteArray signedFile = UpdateSignature::sign(controlText(), m_keys.secretKey);
        QVERIFY(!UpdateSignature::verifiedBody(signedFile,
                                               UpdateSignature::generateKeyPair().publicKey));
        // An empty key and one cut to 31 bytes must be rejected too.
        QVERIFY(!UpdateSignature::verifiedBody(signedFile, {}));
        QVERIFY(!UpdateSignature::verifiedBody(signedFile, m_keys.publicKey.first(31)));
    }

    void crLfLineEndsVerify()
    {
        QByteArray body = controlText();
        body.replace("\n", "\r\n");
        QByteArray signedFile = UpdateSignature::sign(body, m_keys.secretKey);
        // The signed output ends in one newline; it becomes CRLF so the signature line matches the
        // body's line ends.
        signedFile.chop(1);
        signedFile += "\r\n";
        const auto verified = UpdateSignature::verifiedBody(signedFile, m_keys.publicKey);
        QVERIFY(verified);
        QVERIFY(parseControlFile(*verified));
    }

    void controlFileFields()
    {
        // Adds a second file with an upper-case digest, size 0 and an address with an escape and a
        // query, plus an unknown key that is ignored.
        const auto control =
            parseControlFile(controlText() + "file=pack.cab 0 " + Sha.toUpper() +
                             " https://example.invalid/a%20b?x=1\n" + "future=ignored\n");
        QVERIFY(control);
        QCOMPARE(control->version, *UpdateVersion::parse("2.1.2.0"));
        // The default date is day/month/year, so 15/03/2025 is 15 March.
        QCOMPARE(control->released, QDateTime(QDate(2025, 3, 15), QTime(14, 30)));
        QCOMPARE(control->message, "EXPIRED");
        QCOMPARE(control->param, "see the site");
        QCOMPARE(control->files.size(), 2u);
        QCOMPARE(control->files[0].name, "belvox");
        QCOMPARE(control->files[0].size, 5);
        // The 64 hex digits are decoded into 32 bytes.
        QCOMPARE(control->files[0].sha256, QByteArray(32, '\xaa'));
        QCOMPARE(control->files[0].url, "http://127.0.0.1:1/update/files/belvox");
        QCOMPARE(control->files[1].size, 0);
        QCOMPARE(control->files[1].url, "https://example.invalid/a%20b?x=1");
    }

    // Each row breaks one rule: the exact header revision, a present and numeric version, a real
    // date in day/month order, a valid and present time, version only once, key=value lines, at
    // least one file, a plain name without slash or leading dot, a size neither negative nor huge,
    // exactly 64 hex digits, an absolute http address, all four fields, and distinct file names.
    void unusableControlFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray good = controlText();
        const auto file = [](const QByteArray &fields) {
            return controlText("file=" + fields + "\n");
        };
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("html page") << QByteArray("<html><body>Not Found</body></html>");
        QTest::addRow("other format revision")
            << QByteArray(good).replace("BELVOX-UPDATE 1", "BELVOX-UPDATE 2");
        QTest::addRow("no version") << QByteArray(good).replace("version=2.1.2.0\n", "");
        QTest::addRow("version with letters")
            << QByteArray(good).replace("version=2.1.2.0", "version=2.1.2a");
        QTest::addRow("day 31 of February")
            << QByteArray(good).replace("date=15/03/2025", "date=31/02/2025");
        QTest::addRow("month first")
            << QByteArray(good).replace("date=15/03/2025", "date=03/15/2025");
        QTest::addRow("hour 25") << QByteArray(good).replace("time=14:30", "time=25:30");
        QTest::addRow("no time") << QByteArray(good).replace("time=14:30\n", "");
        QTest::addRow("version twice") << good + "version=9.0\n";
        QTest::addRow("line without key") << good + "just text\n";
        QTest::addRow("no files") << controlText("");
        QTest::addRow("file into parent folder")
            << file("../belvox 5 " + Sha + " http://127.0.0.1:1/x");
        QTest::addRow("file in subfolder") << file("lib/x 5 " + Sha + " http://127.0.0.1:1/x");
        QTest::addRow("absolute file") << file("/usr/bin/x 5 " + Sha + " http://127.0.0.1:1/x");
        QTest::addRow("hidden file") << file(".profile 5 " + Sha + " http://127.0.0.1:1/x");
        QTest::addRow("negative size") << file("belvox -5 " + Sha + " http://127.0.0.1:1/x");
        QTest::addRow("huge size") << file("belvox 2000000000000 " + Sha + " http://127.0.0.1:1/x");
        QTest::addRow("short digest")
            << file("belvox 5 " + Sha.first(63) + " http://127.0.0.1:1/x");
        QTest::addRow("digest not hex")
            << file("belvox 5 " + QByteArray(64, 'g') + " http://127.0.0.1:1/x");
        QTest::addRow("ftp address") << file("belvox 5 " + Sha + " ftp://127.0.0.1/x");
        QTest::addRow("relative address") << file("belvox 5 " + Sha + " /update/files/x");
        QTest::addRow("missing field") << file("belvox 5 " + Sha);
        QTest::addRow("same file twice")
            << controlText("file=a 1 " + Sha + " http://h/a\nfile=a 1 " + Sha + " http://h/b\n");
    }
    void unusableControlFile()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!parseControlFile(text));
    }

    // The component's date and time settings use Delphi letters: "m" is the
    // month in a date, "n" the minute in a time, "/" and ":" the separators.
    void dateAndTimeFollowTheSettings()
    {
        const QByteArray text = QByteArray(controlText())
                                    .replace("date=15/03/2025", "date=2025.03.15")
                                    .replace("time=14:30", "time=09h05");
        // Date pattern and separator, then time pattern and separator: "." stands where "/" is
        // written and "h" where ":" is, so 2025.03.15 and 09h05 parse.
        const ControlFileFormats formats{QStringLiteral("yyyy/mm/dd"), QStringLiteral("."),
                                         QStringLiteral("hh:nn"), QStringLiteral("h")};
        const auto control = parseControlFile(text, formats);
        QVERIFY(control);
        QCOMPARE(control->released, QDateTime(QDate(2025, 3, 15), QTime(9, 5)));
        // The given formats replace the defaults, so the default-formatted text no longer parses.
        QVERIFY(!parseControlFile(controlText(), formats));
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("higher");
        QTest::addRow("build") << "2.1.1.138"
                               << "2.1.1.139";
        QTest::addRow("release beats build") << "2.1.1.999"
                                             << "2.1.2.0";
        QTest::addRow("numeric, not text") << "9.9.9.9"
                                           << "10.0.0.0";
        QTest::addRow("missing parts are zero") << "2.1.1.138"
                                                << "2.1.2";
        QTest::addRow("leading zeros") << "2.1.1.099"
                                       << "2.1.1.100";
    }
    void versionOrder()
    {
        QFETCH(QString, lower);
        QFETCH(QString, higher);
        const auto low = UpdateVersion::parse(lower);
        const auto high = UpdateVersion::parse(higher);
        QVERIFY(low && high);
        QVERIFY(*low < *high);
        // Both operators are checked so that <= agrees with <.
        QVERIFY(!(*high <= *low));
    }

    void equalVersions()
    {
        QCOMPARE(*UpdateVersion::parse("2.1"), *UpdateVersion::parse("2.1.0.0"));
        // toString writes each part without leading zeros.
        QCOMPARE(UpdateVersion::parse("02.01.001.0138")->toString(), "2.1.1.138");
    }

    void notAVersion_data()
    {
        QTest::addColumn<QString>("text");
        // Rejected: empty text or part, letters, signs, a fifth part, blanks at either end, a
        // trailing dot, a ten-digit part, and a comma as separator.
        for (const char *text : {"", "2..1", "2.1.a", "-1", "+1", "1.2.3.4.5", " 1", "1 ", "1.2.3.",
                                 "9999999999", "2,1"})
            QTest::addRow("%s", text) << QString::fromLatin1(text);
    }
    void notAVersion()
    {
        QFETCH(QString, text);
        QVERIFY(!UpdateVersion::parse(text));
    }
};

QTEST_GUILESS_MAIN(TestUpdateControl)
#include "test_update_control.moc"
