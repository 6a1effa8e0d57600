#pragma once

// Starts the installed program anew and ends this run once its event loop
// turns (at once when it is running, else as soon as it starts). When the new
// process cannot be started this run simply goes on.
void RelaunchApplication();

// True once a new process has been started: this run is only winding down and
// shows no window.
bool RelaunchRequested();
