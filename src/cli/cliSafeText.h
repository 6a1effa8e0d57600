#pragma once

#include <QString>

// Text from the site made fit to print. A page's titles and artists reach a
// terminal that obeys control sequences, and a JSON reader that rejects
// broken UTF-16.
namespace CliSafeText {

// text with every unpaired surrogate replaced by U+FFFD.
QString wellFormed(const QString &text);

// wellFormed(text) with every character that could steer a terminal shown
// instead: C0 controls and DEL as their control pictures (ESC as U+241B),
// C1 controls and the bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) as U+FFFD. A title can then neither move the
// cursor, retitle the window, recolour the text nor reorder the line.
QString forTerminal(const QString &text);

// Whether c is one of the characters forTerminal() replaces.
bool steersTerminal(char32_t c);

} // namespace CliSafeText
