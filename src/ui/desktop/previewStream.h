#pragma once

#include <QByteArray>
#include <QIODevice>

// The audio of a preview as it arrives, read by the media player while the
// rest is still on its way. It is sequential, so the player waits at its end
// for more; once finish() has been called and every byte read, drained() is
// emitted (from the event loop, never from inside a read).
class PreviewStream final : public QIODevice
{
    Q_OBJECT

public:
    // Open for reading from the start.
    explicit PreviewStream(QObject *parent = nullptr);

    void append(const QByteArray &bytes);
    // No more bytes will come.
    void finish();
    // Bytes appended so far, read or not.
    qint64 received() const { return m_received; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

signals:
    void drained();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    void reportIfDrained();

    QByteArray m_unread; // from m_readPosition on
    qsizetype m_readPosition = 0;
    qint64 m_received = 0;
    bool m_finished = false;
    bool m_drainedReported = false;
};
