#pragma once

#include <QByteArray>

// What the local site's audio files hold.
enum class SiteSound
{
    Silence, // silent MP3 frames, whatever the extension
    Chime,   // a chime a player can be heard playing: MP3, and AAC in MP4 for .m4r
};

// The chime as MP3, repeated whole until it has at least the given number of
// frames (about 26 ms each).
QByteArray chimeMp3(int frames);
// The chime four times over as an iPhone ringtone, about four seconds.
QByteArray chimeM4r();
