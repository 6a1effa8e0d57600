/*
 * Keeps the preview audio that has arrived in one byte array, which the media player reads from a
 * moving position. append() adds bytes and wakes the reader with readyRead, and finish() marks the
 * end. After finish(), once every byte has been read, drained() is posted once.
 */
#include "ui/desktop/previewStream.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>

namespace {
// Read bytes are dropped from the front in one go once there are this many.
constexpr qsizetype CompactAfter = 64 * 1024;
} // namespace

PreviewStream::PreviewStream(QObject *parent) : QIODevice(parent)
{
    // Unbuffered: what the player may read is exactly what has arrived.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void PreviewStream::append(const QByteArray &bytes)
{
    // Bytes after finish() are dropped, so received() and the drained state stay final.
    if (m_finished || bytes.isEmpty())
        return;
    m_unread.append(bytes);
    m_received += bytes.size();
    emit readyRead();
}

void PreviewStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit readChannelFinished();
    // If every byte was already read, no later read would report the end, so it is reported here.
    reportIfDrained();
}

qint64 PreviewStream::bytesAvailable() const
{
    return m_unread.size() - m_readPosition;
}

bool PreviewStream::atEnd() const
{
    return m_finished && bytesAvailable() == 0;
}

qint64 PreviewStream::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min(maxSize, bytesAvailable());
    // To a sequential reader, 0 means "wait for more", and -1 ends the stream only after finish().
    if (count <= 0)
        return m_finished ? -1 : 0;
    std::memcpy(data, m_unread.constData() + m_readPosition, static_cast<size_t>(count));
    m_readPosition += static_cast<qsizetype>(count);
    // With reads of 16 KiB, the fourth read brings the position to 65536, so those 64 KiB are
    // removed at once rather than on each read.
    if (m_readPosition >= CompactAfter) {
        m_unread.remove(0, m_readPosition);
        m_readPosition = 0;
    }
    reportIfDrained();
    return count;
}

qint64 PreviewStream::writeData(const char *, qint64)
{
    return -1;
}

void PreviewStream::reportIfDrained()
{
    if (m_drainedReported || !atEnd())
        return;
    m_drainedReported = true;
    // Queued, so drained() never fires from inside readData() or finish().
    QMetaObject::invokeMethod(this, &PreviewStream::drained, Qt::QueuedConnection);
}
