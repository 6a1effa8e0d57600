#pragma once

#include <QString>

// Opens FileName with the program the desktop associates with it and waits,
// handling events, until that program has ended. The desktop hands back no
// process to wait for, so the wait ends after one round of events. Params and
// ShowCmd have no meaning for the desktop's opener and are not used. False
// when the desktop found no program to open it.
bool RunAndWait(const QString &FileName, const QString &Params, int ShowCmd);
