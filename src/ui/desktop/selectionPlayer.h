#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QMediaPlayer;

// Plays one stretch of a local file, from its start to its end, and reports
// where it is. Every call belongs to the UI thread.
class SelectionPlayer final : public QObject
{
    Q_OBJECT

public:
    explicit SelectionPlayer(QObject *parent = nullptr);
    ~SelectionPlayer() override;

    // False, with failed() emitted, when there is nothing to play it on.
    bool play(const QString &path, double start, double end);
    void stop();
    bool isPlaying() const { return m_playing; }

signals:
    // The play position, in seconds from the file's start.
    void positionChanged(double seconds);
    // Playing ended, at the selection's end or by stop().
    void stopped();
    // The file cannot be played; notice says why, in a short sentence.
    void failed(const QString &notice);

private:
    void positionReached(qint64 ms);
    void release();

    std::unique_ptr<QMediaPlayer> m_player;
    QString m_path;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
    bool m_playing = false;
};
