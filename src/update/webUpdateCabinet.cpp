/*
 * Unpacks a cabinet archive with libarchive into a folder, one entry at a time, and reports any
 * failure as an UpdateError. unpackCabinet reads the headers in order and refuses any entry that
 * is not a regular file or whose name fails isSafeUpdateFileName. It then streams the entry's data
 * through a 64 KiB buffer into a newly created file, while keeping a running total of unpacked
 * bytes across all entries. fail() builds the error text and appends libarchive's own message when
 * it is given the archive handle.
 */
#include "update/webUpdateCabinet.h"

#include "update/webUpdateControlFile.h"
#include "update/webUpdateError.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Lets unique_ptr free the reader with archive_read_free on every way out, including the
// exceptions thrown by fail().
struct ArchiveReadDeleter
{
    void operator()(archive *a) const { archive_read_free(a); }
};

// Passing nullptr leaves out libarchive's message, for failures that come from this code and not
// from the library. For example, fail(nullptr, "entry name not allowed") throws "cabinet: entry
// name not allowed".
[[noreturn]] void fail(archive *a, const std::string &what)
{
    const char *detail = a ? archive_error_string(a) : nullptr;
    throw UpdateError("cabinet: " + what + (detail ? std::string(": ") + detail : std::string()));
}

} // namespace

bool isCabinetName(const QString &name)
{
    return name.endsWith(QLatin1String(".cab"), Qt::CaseInsensitive);
}

std::vector<QString> unpackCabinet(const QString &cabinetPath, const QString &folder,
                                   qint64 maxTotalBytes)
{
    std::unique_ptr<archive, ArchiveReadDeleter> reader(archive_read_new());
    if (!reader)
        throw std::bad_alloc();
    archive *a = reader.get();
    // Only the cabinet format is enabled, so an archive in any other format fails at open or at
    // the first header.
    archive_read_support_format_cab(a);
    if (archive_read_open_filename(a, QFile::encodeName(cabinetPath).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        fail(a, "cannot open");

    std::vector<QString> names;
    qint64 total = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            fail(a, "damaged header");
        // Directories, links and devices are not skipped: any one of them stops the whole unpack.
        if (archive_entry_filetype(entry) != AE_IFREG)
            fail(a, "entry is not a plain file");
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
        if (!isSafeUpdateFileName(name))
            fail(nullptr, "entry name not allowed");

        QFile out(folder + u'/' + name);
        // NewOnly refuses a name that already exists, so a duplicate entry or a file already in
        // folder stops the unpack instead of being overwritten.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(nullptr, "cannot create " + name.toStdString());
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t read = archive_read_data(a, buffer, sizeof buffer);
            if (read < 0)
                fail(a, "damaged data");
            if (read == 0)
                break;
            // The total is checked before the chunk is written. For example, with maxTotalBytes
            // 100000 and two entries of 60000 bytes, the second read brings the total to 120000,
            // so that chunk is never written.
            total += read;
            if (total > maxTotalBytes)
                fail(nullptr, "unpacks to more than allowed");
            if (out.write(buffer, read) != read)
                fail(nullptr, "cannot write " + name.toStdString());
        }
        if (!out.flush())
            fail(nullptr, "cannot write " + name.toStdString());
        // A name is recorded only once its file is fully written and flushed.
        names.push_back(name);
    }
    return names;
}
