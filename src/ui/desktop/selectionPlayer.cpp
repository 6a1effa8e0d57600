#include "ui/desktop/selectionPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>

namespace {

// How far before the selection's start a reported position may lie before
// it counts as a lost seek: positions come a few tenths of a second apart.
constexpr qint64 PositionSlackMs = 250;

} // namespace

SelectionPlayer::SelectionPlayer(QObject *parent) : QObject(parent) {}

SelectionPlayer::~SelectionPlayer()
{
    release();
}

bool SelectionPlayer::play(const QString &path, double start, double end)
{
    stop();
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        emit failed(QStringLiteral("No audio output is available to play the selection"));
        return false;
    }
    if (!m_player || m_path != path) {
        release();
        m_player = std::make_unique<QMediaPlayer>();
        m_player->setAudioOutput(new QAudioOutput(m_player.get()));
        connect(m_player.get(), &QMediaPlayer::positionChanged, this,
                &SelectionPlayer::positionReached);
        connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) {
                    stop();
                    emit failed(QStringLiteral("The selection cannot be played: %1").arg(text));
                });
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::EndOfMedia)
                        stop();
                });
        m_path = path;
        m_player->setSource(QUrl::fromLocalFile(path));
    }
    m_startMs = std::llround(start * 1000);
    m_endMs = std::llround(end * 1000);
    m_player->setPosition(m_startMs);
    m_playing = true;
    m_player->play();
    emit positionChanged(start);
    return true;
}

void SelectionPlayer::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    if (m_player)
        m_player->pause();
    emit stopped();
}

void SelectionPlayer::positionReached(qint64 ms)
{
    if (!m_playing)
        return;
    // A seek asked for while the file was still loading can be dropped by
    // the back end: playing before the selection means seeking again.
    if (ms + PositionSlackMs < m_startMs) {
        m_player->setPosition(m_startMs);
        return;
    }
    emit positionChanged(ms / 1000.0);
    if (ms >= m_endMs)
        stop();
}

void SelectionPlayer::release()
{
    if (!m_player)
        return;
    // Without its source first, the GStreamer back end can call into a
    // player half destroyed.
    m_player->setSource(QUrl());
    m_player.reset();
    m_path.clear();
}
