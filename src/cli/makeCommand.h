#pragma once

#include <QStringList>

// "belvox-cli make": a ringtone from any audio file. The arguments are those
// after "make"; the result is the exit status: 0 written, 2 an input that
// cannot be read or a file that cannot be written, 64 bad times or usage,
// 130 interrupted. Nothing is left behind unless it is 0.
int RunMakeCommand(const QStringList &arguments);
