// The settings store on its own: where the file lives, what survives a round
// trip, when the file comes into being, who may read it, and what happens
// when a value has the wrong type or the disk refuses a write.
#include "rules/settings/settingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using SettingsStore::Reader;

// Gives the file's bytes, or an empty array when the file cannot be opened, so a missing file and
// an empty file compare alike.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites the file in place, the way a text editor or another program might.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so a test can seed a settings file before the store has
    // ever written one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test goes on running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QDateTime modified(const QString &path)
{
    // Reads the timestamp through an open handle; a file that cannot be opened gives an invalid
    // QDateTime.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.fileTime(QFileDevice::FileModificationTime)
                                          : QDateTime();
}

void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // QFile::setFileTime needs an open file, so the file is opened read-only first.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The message of the SettingsError that action throws; empty when none.
template <typename Action> QString errorOf(Action action)
{
    try {
        action();
    } catch (const SettingsError &e) {
        return QString::fromUtf8(e.what());
    }
    // An action that returns normally gives an empty string; exceptions of other types pass on to
    // the test.
    return {};
}

struct stat statOf(const QString &path)
{
    // Zero-initialised because the return value of ::stat is ignored: a missing path leaves every
    // field 0 rather than undefined.
    struct stat result = {};
    ::stat(QFile::encodeName(path).constData(), &result);
    return result;
}

// Limits the size of any file this process writes, as a full disk would.
class FileSizeLimit
{
public:
    // Saves the current RLIMIT_FSIZE and SIGXFSZ disposition, then ignores SIGXFSZ so that going
    // over the limit makes a write fail with EFBIG instead of ending the process. Only the soft
    // limit is lowered, to bytes.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the old signal handler, so no write made while the handler is back
    // can still hit the lowered limit.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Not copyable, since a copy would restore the saved limit and handler a second time.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // Limit in force before construction, put back by the destructor.
    rlimit m_saved = {};
    // SIGXFSZ disposition returned by std::signal, put back by the destructor.
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// init gives every test a fresh temporary HOME and XDG_CONFIG_HOME, so the settings file starts
// absent and no test sees another's writes.
class TestSettingsStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

    // Inside the temporary folder, but init does not create it; it exists only once something
    // writes there.
    QString configHome() const { return home->filePath(QStringLiteral("config")); }
    // Where the tests expect the store to keep its file under configHome.
    QString file() const { return configHome() + QStringLiteral("/Belvox/Belvox.conf"); }

private Q_SLOTS:
    // QtTest calls init before each test function and cleanup after it. Both variables point into
    // the new folder, so the store resolves there whether it uses XDG_CONFIG_HOME or falls back to
    // HOME.
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    }

    // Deleting the QTemporaryDir removes the folder and all that the test wrote; the environment
    // variables still name it until the next init.
    void cleanup() { home.reset(); }

    void fileFollowsTheConfigurationFolder()
    {
        QCOMPARE(SettingsStore::location(SettingsKey), file());
        // With XDG_CONFIG_HOME unset, the location falls back to .config under HOME.
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(SettingsStore::location(SettingsKey),
                 home->path() + QStringLiteral("/.config/Belvox/Belvox.conf"));
    }

    // value is the setting name and data the text stored under it. Each row holds text that an INI
    // writer could misread, such as =, ;, #, quotes, backslashes, a comma list, a leading @ tag or
    // % escapes, and it must come back exactly.
    void stringsReadBackExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("data");
        QTest::addRow("plain") << "server"
                               << "proxy.example";
        QTest::addRow("empty") << "server"
                               << "";
        QTest::addRow("blanks kept") << "username"
                                     << "  bob  ";
        QTest::addRow("ini syntax") << "password"
                                    << "a=b;c#d[e]\"f\"\\g,h";
        QTest::addRow("comma and space") << "password"
                                         << "one, two";
        QTest::addRow("looks like a type tag") << "password"
                                               << "@Invalid()";
        QTest::addRow("byte array tag") << "password"
                                        << "@ByteArray(x)";
        QTest::addRow("percent escapes") << "password"
                                         << "%U0041%20";
        QTest::addRow("non-latin") << "password" << QStringLiteral("пароль密码\u00E9");
        QTest::addRow("control characters") << "password" << QStringLiteral("tab\there\x01");
        QTest::addRow("folder with spaces") << "path"
                                            << "/home/me/My Ringtones, 2024/";
    }
    void stringsReadBackExactly()
    {
        QFETCH(QString, value);
        QFETCH(QString, data);
        // The write and the read are separate calls through a freshly opened Reader, so the value
        // really goes through the file.
        SettingsStore::writeString(SettingsKey, value, data);
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(value), data);
    }

    // Both extremes of int must round-trip exactly, including the sign.
    void integersReadBackExactly_data()
    {
        QTest::addColumn<int>("data");
        QTest::addRow("on") << 1;
        QTest::addRow("zero") << 0;
        QTest::addRow("negative") << -7;
        QTest::addRow("largest") << std::numeric_limits<int>::max();
        QTest::addRow("smallest") << std::numeric_limits<int>::min();
    }
    void integersReadBackExactly()
    {
        QFETCH(int, data);
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), data);
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readInteger(QStringLiteral("proxy")), std::optional<int>(data));
    }

    // Values written by hand into the [General] group read as top-level keys. A missing string
    // reads as an empty QString, while a missing integer reads as std::nullopt.
    void valuesLiveAtTopLevelOfAnIniFile()
    {
        writeRaw(file(), "[General]\nproxy=1\nserver=10.0.0.1\n");
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readInteger(QStringLiteral("proxy")), std::optional<int>(1));
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("10.0.0.1"));
        QCOMPARE(store->readString(QStringLiteral("port")), QString());
        QCOMPARE(store->readInteger(QStringLiteral("missing")), std::nullopt);
    }

    // With no file, open gives no Reader, and deleting a value creates nothing, not even the
    // config folder; only the later writeString makes the file appear.
    void onlyAWriteCreatesTheFile()
    {
        QVERIFY(!Reader::open(SettingsKey));
        SettingsStore::deleteValue(SettingsKey, QStringLiteral("path"));
        QVERIFY(!QFileInfo::exists(configHome()));

        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), QStringLiteral("/x"));
        QVERIFY(QFileInfo(file()).isFile());
        QVERIFY(Reader::open(SettingsKey));
    }

    // Five strings and one integer are written, then only path is deleted.
    void deletingOneValueLeavesTheOthers()
    {
        const QStringList names = {"path", "server", "port", "username", "password"};
        for (const QString &name : names)
            SettingsStore::writeString(SettingsKey, name, name + QStringLiteral("-data"));
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);

        SettingsStore::deleteValue(SettingsKey, QStringLiteral("path"));

        QVERIFY(QFileInfo(file()).isFile());
        const QByteArray text = readAll(file());
        // The raw text must not contain "path" anywhere, which also rules out a leftover empty
        // path= line; none of the other names or values contain that word.
        QVERIFY2(!text.contains("path"), text.constData());
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        for (const QString &name : names.mid(1))
            QCOMPARE(store->readString(name), name + QStringLiteral("-data"));
        QCOMPARE(store->readInteger(QStringLiteral("proxy")), std::optional<int>(1));
    }

    // Deleting a name that is not there must not rewrite the file: the inode and the nanosecond
    // part of the modification time both stay the same.
    void deletingAMissingValueLeavesTheFileAlone()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("s"));
        const struct stat before = statOf(file());
        SettingsStore::deleteValue(SettingsKey, QStringLiteral("path"));
        const struct stat after = statOf(file());
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    // The file must be 0600 and its folder 0700, and a later write and delete must keep 0600.
    void fileIsPrivateToItsOwner()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("password"), QStringLiteral("pw"));
        QCOMPARE(statOf(file()).st_mode & 07777, mode_t(0600));
        QCOMPARE(statOf(QFileInfo(file()).absolutePath()).st_mode & 07777, mode_t(0700));

        SettingsStore::writeString(SettingsKey, QStringLiteral("username"), QStringLiteral("u"));
        SettingsStore::deleteValue(SettingsKey, QStringLiteral("username"));
        QCOMPARE(statOf(file()).st_mode & 07777, mode_t(0600));
    }

    // A file left at mode 0644 is narrowed to 0600 by the next write, and its earlier path value
    // survives.
    void fileLeftReadableByOthersIsNarrowedOnWrite()
    {
        writeRaw(file(), "[General]\npath=/music\n");
        QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
        SettingsStore::writeString(SettingsKey, QStringLiteral("password"), QStringLiteral("pw"));
        QCOMPARE(statOf(file()).st_mode & 07777, mode_t(0600));
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(QStringLiteral("path")), QStringLiteral("/music"));
    }

    // Each write must produce a new inode. Afterwards the folder must hold only the settings file,
    // with QDir::Hidden making any leftover dot file count, so no temporary or lock file remains.
    void writeReplacesTheFileWhole()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("one"));
        const struct stat before = statOf(file());
        SettingsStore::writeString(SettingsKey, QStringLiteral("port"), QStringLiteral("8080"));
        // A new file renamed over the old one: a reader never sees half of it.
        QVERIFY(statOf(file()).st_ino != before.st_ino);
        QCOMPARE(QDir(QFileInfo(file()).absolutePath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Belvox.conf")});
    }

    // With the size limit only 8 bytes above the current file, a 4000-character password cannot
    // fit. writeString must throw this exact message and leave the old bytes in place.
    void refusedWriteThrowsAndKeepsTheOldFile()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("kept"));
        const QByteArray before = readAll(file());
        {
            const FileSizeLimit fullDisk(before.size() + 8);
            const QString error = errorOf([] {
                SettingsStore::writeString(SettingsKey, QStringLiteral("password"),
                                           QString(4000, u'x'));
            });
            QCOMPARE(error, QStringLiteral("Failed to set data for 'password'"));
        }
        // Read after the limit's scope has closed, so the comparison itself is not limited.
        QCOMPARE(readAll(file()), before);
    }

    void keyThatCannotBeCreatedIsSkippedSilently()
    {
        // A plain file where the settings folder should be.
        writeRaw(configHome() + QStringLiteral("/Belvox"), "not a folder");
        // Neither write may throw, since any escaped exception fails the test; afterwards no store
        // can be opened.
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), QStringLiteral("/x"));
        SettingsStore::writeInteger(SettingsKey, QStringLiteral("proxy"), 1);
        QVERIFY(!Reader::open(SettingsKey));
    }

    // Each row seeds [General] with one raw line and reads it back as an integer or a string.
    // Words, an empty value and a list read as an integer give "Invalid data type". 4294967296,
    // one past the largest 32-bit unsigned value, gives "Failed to get data" instead. A list or an
    // @ByteArray value read as a string is also a wrong type.
    void wrongTypesAreReported_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("asInteger");
        QTest::addColumn<QString>("message");
        QTest::addRow("proxy as words")
            << QByteArray("proxy=on") << "proxy" << true << "Invalid data type for 'proxy'";
        QTest::addRow("proxy empty")
            << QByteArray("proxy=") << "proxy" << true << "Invalid data type for 'proxy'";
        QTest::addRow("proxy as list")
            << QByteArray("proxy=1, 2") << "proxy" << true << "Invalid data type for 'proxy'";
        QTest::addRow("proxy too wide") << QByteArray("proxy=4294967296") << "proxy" << true
                                        << "Failed to get data for 'proxy'";
        QTest::addRow("server as list")
            << QByteArray("server=a, b") << "server" << false << "Invalid data type for 'server'";
        QTest::addRow("password as bytes") << QByteArray("password=@ByteArray(pw)") << "password"
                                           << false << "Invalid data type for 'password'";
    }
    void wrongTypesAreReported()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, value);
        QFETCH(bool, asInteger);
        QFETCH(QString, message);
        writeRaw(file(), "[General]\n" + contents + "\n");
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        // errorOf gives an empty string when the read does not throw, so a read that quietly
        // succeeds fails the comparison.
        const QString error = errorOf([&] {
            if (asInteger)
                store->readInteger(value);
            else
                store->readString(value);
        });
        QCOMPARE(error, message);
    }

    void changeByAnotherProgramIsSeenAtTheNextRead()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), QStringLiteral("/aaaa"));
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("s1"));
        // Another program rewrites it to the same size within the same
        // timestamp tick: size and time look exactly as before.
        const QDateTime stamp = modified(file());
        // /aaaa and /bbbb have the same length, so the file size does not change.
        QByteArray text = readAll(file());
        QVERIFY(text.contains("/aaaa"));
        text.replace("/aaaa", "/bbbb");
        writeRaw(file(), text);
        setModified(file(), stamp);

        {
            // The first Reader lives in its own block, so it is released before the next write.
            const auto store = Reader::open(SettingsKey);
            QVERIFY(store);
            QCOMPARE(store->readString(QStringLiteral("path")), QStringLiteral("/bbbb"));
        }
        // Nor does our next write bring the old value back.
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("s2"));
        // The write of server must start from the file as it now is on disk, not from values read
        // before the outside change.
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(QStringLiteral("path")), QStringLiteral("/bbbb"));
        QCOMPARE(store->readString(QStringLiteral("server")), QStringLiteral("s2"));
    }

    // Removing the file makes open fail, and the next write starts from an empty store, so the
    // removed path value does not come back.
    void valueRemovedByAnotherProgramIsGone()
    {
        SettingsStore::writeString(SettingsKey, QStringLiteral("path"), QStringLiteral("/x"));
        QVERIFY(Reader::open(SettingsKey));
        QVERIFY(QFile::remove(file()));
        QVERIFY(!Reader::open(SettingsKey));
        SettingsStore::writeString(SettingsKey, QStringLiteral("server"), QStringLiteral("s"));
        const auto store = Reader::open(SettingsKey);
        QVERIFY(store);
        QCOMPARE(store->readString(QStringLiteral("path")), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
