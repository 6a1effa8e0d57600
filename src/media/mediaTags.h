#pragma once

#include <QString>

// The title and artist a track is known by.
struct MediaTags
{
    QString title;
    QString artist;
};
