#pragma once

#include <QByteArray>

// MPEG-1 Layer III data of silence (128 kbit/s, 44.1 kHz, mono); 38 frames
// last about a second, so a player has something real to open.
QByteArray silentMp3(int frames = 38);
