#pragma once

#include "workers/previewFetch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class PreviewStream;
class QMediaPlayer;

// Plays one preview at a time: its audio is fetched on a thread of its own
// (PreviewFetch) and played by Qt Multimedia as it arrives, from memory. A new
// preview stops the one before. Every call belongs to the UI thread.
class PreviewPlayer final : public QObject, private PreviewSink
{
    Q_OBJECT

public:
    explicit PreviewPlayer(QObject *parent = nullptr);
    // Stops the preview and waits for the fetches still ending.
    ~PreviewPlayer() override;
    PreviewPlayer(const PreviewPlayer &) = delete;
    PreviewPlayer &operator=(const PreviewPlayer &) = delete;

    void play(PreviewRequest request);
    // Ends the preview without a report; its fetch is cut.
    void stop();
    // From play() until the preview has ended, failed or been stopped.
    bool isActive() const { return m_session != nullptr; }

signals:
    // The preview played to its end.
    void finished();
    // The preview cannot be played; notice says why, in a short sentence.
    void failed(const QString &notice);
    // The first audio has gone to the output, sinceRequestMs after play().
    void audible(qint64 sinceRequestMs);

private:
    struct Session;

    void previewData(const QByteArray &chunk) override;
    void previewFinished() override;
    void previewFailed(PreviewFailure failure, const QString &detail) override;

    // Inside one of the player's own signals it may only be deleted later.
    enum class PlayerDeletion
    {
        Now,
        Later
    };

    void startPlayer();
    void fail(PlayerDeletion deletion, const QString &notice);
    void endSession(PlayerDeletion deletion);
    void retire(std::unique_ptr<PreviewFetch> fetch);
    void releaseEnded();
    static void release(std::unique_ptr<QMediaPlayer> player);

    std::unique_ptr<Session> m_session;
    // Players ended from inside one of their own signals, let go from the event loop.
    std::vector<std::unique_ptr<QMediaPlayer>> m_ended;
    // Cut fetches whose threads have not ended yet.
    std::vector<std::unique_ptr<PreviewFetch>> m_retiring;
};
