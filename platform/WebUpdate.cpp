/*
 * Defines WebUpdate::DoUpdate; its body is empty, so calling it changes nothing.
 */
#include "platform/WebUpdate.h"

void WebUpdate::DoUpdate() {}
