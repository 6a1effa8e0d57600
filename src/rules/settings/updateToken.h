#pragma once

#include <QByteArray>
#include <QString>

// The token that names the running version to the update endpoint, kept from
// start-up until the application ends.
extern QString UpdateToken;

// "DEZ/" + version, scrambled, Base64-encoded and made URL-safe.
QString BuildUpdateToken(const QString &fileVersion);

// Each character's low byte XOR the key byte of its position; codes 0 to 255.
QString ScrambleToken(const QString &plain);
// One byte per character in ISO-8859-1, which maps every code 0 to 255 to
// itself, so the endpoint can always undo it.
QByteArray SingleByteText(const QString &scrambled);
// Standard Base64 with "=" padding and CR LF after every 76 output characters,
// the last line included when it is exactly that long.
QString Base64Lines(const QByteArray &bytes);
// "+" becomes "-", "/" becomes "_", "=" goes; line breaks stay.
QString MakeUrlSafe(const QString &text);
