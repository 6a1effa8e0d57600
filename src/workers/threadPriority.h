#pragma once

// Gives the calling thread the lowest scheduling priority the platform offers
// to an unprivileged program, so background work never competes with the UI.
void lowerCurrentThreadPriority();
