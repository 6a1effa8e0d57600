/*
 * Loads each chime clip from Qt resources once and serves it. chimeMp3 repeats the MP3 clip whole
 * until it covers a frame count.
 */
#include "testsite/siteSound.h"

#include <QFile>

#include <algorithm>

namespace {

// 144 * 128000 / 44100 bytes, give or take the padding byte.
constexpr qsizetype Mp3FrameBytes = 417;

QByteArray resource(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // A missing resource gives an empty array, which chimeMp3 passes on as empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QByteArray &chimeClip()
{
    static const QByteArray clip = resource(":/testsite/chime.mp3");
    return clip;
}

} // namespace

QByteArray chimeMp3(int frames)
{
    const QByteArray &clip = chimeClip();
    if (clip.isEmpty())
        return {};
    const qsizetype wanted = std::max<qsizetype>(1, frames) * Mp3FrameBytes;
    // The count of whole clips is rounded up, and a frame count of 0 or less counts as one frame.
    // For example, 38 frames want 15846 bytes, so a 4000-byte clip would be repeated 4 times.
    return clip.repeated((wanted + clip.size() - 1) / clip.size());
}

QByteArray chimeM4r()
{
    static const QByteArray ringtone = resource(":/testsite/chime.m4r");
    return ringtone;
}
