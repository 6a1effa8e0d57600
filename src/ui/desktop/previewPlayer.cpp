#include "ui/desktop/previewPlayer.h"

#include "ui/desktop/previewStream.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// What the user is told for each way a fetch fails.
QString failureNotice(PreviewFailure failure, const QString &detail)
{
    switch (failure) {
    case PreviewFailure::PageUnavailable:
        return QStringLiteral("No preview: the track page could not be loaded.");
    case PreviewFailure::NoAudioLink:
        return QStringLiteral("No preview: the track page names no audio file.");
    case PreviewFailure::TooLarge:
        return QStringLiteral("No preview: the audio file is larger than 16 MiB.");
    case PreviewFailure::Transfer:
        break;
    }
    return detail.isEmpty()
               ? QStringLiteral("No preview: the audio file could not be fetched.")
               : QStringLiteral("No preview: the audio file could not be fetched (%1).")
                     .arg(detail);
}

} // namespace

struct PreviewPlayer::Session
{
    std::unique_ptr<PreviewFetch> fetch;
    // The stream and the output are the player's children, so they go with
    // it, after it; the stream may go before, once it has been read whole.
    std::unique_ptr<QMediaPlayer> player;
    QPointer<PreviewStream> stream;
    QUrl sourceName;
    QElapsedTimer sinceRequest;
    bool sourceSet = false;
    bool audibleReported = false;
};

PreviewPlayer::PreviewPlayer(QObject *parent) : QObject(parent) {}

PreviewPlayer::~PreviewPlayer()
{
    stop();
    releaseEnded();
    // Each fetch's destructor waits for its thread, already cut.
    m_retiring.clear();
}

void PreviewPlayer::play(PreviewRequest request)
{
    stop();
    auto session = std::make_unique<Session>();
    session->sinceRequest.start();
    session->sourceName =
        QUrl(request.format == RingtoneFormat::Iphone ? QStringLiteral("preview.m4r")
                                                      : QStringLiteral("preview.mp3"));
    PreviewSink *sink = this; // a private base, reachable from here only
    session->fetch = std::make_unique<PreviewFetch>(std::move(request), this, sink);
    PreviewFetch *fetch = session->fetch.get();
    fetch->onDone = [this, fetch] {
        // Let go from the event loop, not from inside the fetch's own report;
        // and only a fetch that has ended, never a newer one that happens to
        // stand at the same address.
        QMetaObject::invokeMethod(
            this,
            [this, fetch] {
                std::erase_if(m_retiring, [fetch](const std::unique_ptr<PreviewFetch> &retired) {
                    return retired.get() == fetch && retired->done();
                });
            },
            Qt::QueuedConnection);
    };
    // Made now, so that its set-up overlaps the wait for the first bytes.
    session->player = std::make_unique<QMediaPlayer>();
    auto *output = new QAudioOutput(session->player.get());
    session->player->setAudioOutput(output);
    session->stream = new PreviewStream(session->player.get());
    m_session = std::move(session);
    startPlayer();
    fetch->start();
}

void PreviewPlayer::startPlayer()
{
    QMediaPlayer *player = m_session->player.get();
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this, player](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia && m_session &&
                    m_session->player.get() == player) {
                    endSession(PlayerDeletion::Later);
                    emit finished();
                }
            });
    connect(
        player, &QMediaPlayer::errorOccurred, this,
        [this, player](QMediaPlayer::Error, const QString &text) {
            if (!m_session || m_session->player.get() != player)
                return;
            fail(PlayerDeletion::Later,
                 text.isEmpty()
                     ? QStringLiteral("No preview: the audio could not be played.")
                     : QStringLiteral("No preview: the audio could not be played (%1).").arg(text));
        });
    connect(player, &QMediaPlayer::positionChanged, this, [this, player](qint64 position) {
        if (!m_session || m_session->player.get() != player || m_session->audibleReported ||
            position <= 0)
            return;
        m_session->audibleReported = true;
        // The position is the time played: the first audio went out that long ago.
        emit audible(std::max<qint64>(0, m_session->sinceRequest.elapsed() - position));
    });
    // Once every byte has been read, the stream's end is the end of the audio.
    connect(m_session->stream, &PreviewStream::drained, m_session->stream, &QObject::deleteLater);
}

void PreviewPlayer::previewData(const QByteArray &chunk)
{
    if (!m_session || !m_session->stream)
        return;
    m_session->stream->append(chunk);
    if (!m_session->sourceSet) {
        m_session->sourceSet = true;
        m_session->player->setSourceDevice(m_session->stream, m_session->sourceName);
        m_session->player->play();
    }
}

void PreviewPlayer::previewFinished()
{
    if (!m_session || !m_session->stream)
        return;
    if (m_session->stream->received() == 0) {
        fail(PlayerDeletion::Now, QStringLiteral("No preview: the audio file is empty."));
        return;
    }
    m_session->stream->finish();
}

void PreviewPlayer::previewFailed(PreviewFailure failure, const QString &detail)
{
    fail(PlayerDeletion::Now, failureNotice(failure, detail));
}

void PreviewPlayer::fail(PlayerDeletion deletion, const QString &notice)
{
    endSession(deletion);
    emit failed(notice);
}

void PreviewPlayer::stop()
{
    endSession(PlayerDeletion::Now);
}

void PreviewPlayer::endSession(PlayerDeletion deletion)
{
    if (!m_session)
        return;
    std::unique_ptr<Session> session = std::move(m_session);
    session->fetch->cancel();
    retire(std::move(session->fetch));
    session->player->stop();
    if (deletion == PlayerDeletion::Later) {
        m_ended.push_back(std::move(session->player));
        QMetaObject::invokeMethod(this, &PreviewPlayer::releaseEnded, Qt::QueuedConnection);
    } else {
        release(std::move(session->player));
    }
}

void PreviewPlayer::releaseEnded()
{
    for (std::unique_ptr<QMediaPlayer> &player : std::exchange(m_ended, {}))
        release(std::move(player));
}

void PreviewPlayer::release(std::unique_ptr<QMediaPlayer> player)
{
    // Taking the source away first tears the pipeline down while the player
    // is whole: destroyed with its decoder still linked, the GStreamer back
    // end of Qt 6.4 can be called back from the pipeline half destroyed.
    player->setSource(QUrl());
}

void PreviewPlayer::retire(std::unique_ptr<PreviewFetch> fetch)
{
    if (fetch->done()) {
        fetch->wait();
        return;
    }
    m_retiring.push_back(std::move(fetch));
}
