/*
 * Downloads update files and small replies through HttpClient and checks them while they stream.
 * fetchVerifiedFile creates the target file and feeds it through VerifyingSink, which writes,
 * counts and hashes every chunk. PartialFileGuard deletes that file unless every check passes.
 * fetchSmallBody uses the progress callback as a size limit. Both functions set callbacks on the
 * shared client and rely on WorkCallbackReset to clear onWork when they return or throw.
 */
#include "update/webUpdateFetch.h"

#include "net/httpClient.h"
#include "update/webUpdateControlFile.h"
#include "update/webUpdateError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>

#include <unistd.h>

namespace {

// Writes into a file while counting and hashing; refuses bytes beyond the
// announced size, which ends the transfer.
class VerifyingSink final : public QIODevice
{
public:
    // Opening the device is needed before QIODevice passes writes on to writeData.
    VerifyingSink(QFile &file, qint64 limit) : m_file(file), m_limit(limit)
    {
        open(QIODevice::WriteOnly);
    }

    qint64 written() const { return m_written; }
    QByteArray sha256() const { return m_hash.result(); }

protected:
    // The sink is write-only, so any read fails.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Written as a subtraction so it cannot overflow. For example, with a limit of 1000 and
        // 900 bytes already written, a 200-byte chunk exceeds the 100 left and is refused with -1,
        // which makes the write fail.
        if (size > m_limit - m_written)
            return -1;
        if (m_file.write(data, size) != size)
            return -1;
        // The hash covers exactly the bytes that reached the file, in order.
        m_hash.addData(QByteArrayView(data, size));
        m_written += size;
        return size;
    }

private:
    QFile &m_file;
    qint64 m_limit;
    qint64 m_written = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// Removes the file unless the download was accepted.
class PartialFileGuard
{
public:
    explicit PartialFileGuard(QFile &file) : m_file(file) {}
    ~PartialFileGuard()
    {
        if (!m_accepted) {
            // The file is closed before it is removed.
            m_file.close();
            m_file.remove();
        }
    }
    PartialFileGuard(const PartialFileGuard &) = delete;
    PartialFileGuard &operator=(const PartialFileGuard &) = delete;
    void accept() { m_accepted = true; }

private:
    QFile &m_file;
    bool m_accepted = false;
};

// Clears the client's progress callback, which refers to this call's locals.
class WorkCallbackReset
{
public:
    explicit WorkCallbackReset(HttpClient &client) : m_client(client) {}
    ~WorkCallbackReset() { m_client.onWork = nullptr; }
    WorkCallbackReset(const WorkCallbackReset &) = delete;
    WorkCallbackReset &operator=(const WorkCallbackReset &) = delete;

private:
    HttpClient &m_client;
};

} // namespace

void fetchVerifiedFile(HttpClient &client, const UpdateFile &file, const QString &path,
                       const std::function<void(qint64 received)> &progress)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UpdateError("cannot create " + path.toStdString());
    // Declared after out, so it is destroyed while out still exists. Any exception from here on,
    // including one from client.get, leaves no file behind.
    PartialFileGuard guard(out);
    VerifyingSink sink(out, file.size);

    const WorkCallbackReset reset(client);
    // Clears any start handler an earlier caller left on the client.
    client.onWorkBegin = nullptr;
    // Captures progress by reference, which stays valid only during this call; this is why the
    // reset clears onWork on the way out.
    client.onWork = [&progress](std::int64_t count) {
        if (progress)
            progress(count);
    };
    client.get(file.url, sink);

    // A body shorter than announced is caught here; a longer one was already cut off by the sink.
    if (sink.written() != file.size)
        throw UpdateError("size differs: " + file.name.toStdString());
    if (sink.sha256() != file.sha256)
        throw UpdateError("SHA-256 differs: " + file.name.toStdString());
    // On disk before the rename that makes it part of the installation.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw UpdateError("cannot write " + path.toStdString());
    // Only after the size, hash and sync all succeed; the file then stays and is closed when out
    // goes out of scope.
    guard.accept();
}

QByteArray fetchSmallBody(HttpClient &client, const QString &url, qint64 maxBytes)
{
    const WorkCallbackReset reset(client);
    client.onWorkBegin = nullptr;
    // Throws as soon as a reported count passes maxBytes; with maxBytes 4096, a count of 5000
    // gives "the reply is too long".
    client.onWork = [maxBytes](std::int64_t count) {
        if (count > maxBytes)
            throw UpdateError("the reply is too long");
    };
    return client.getBytes(url);
}
