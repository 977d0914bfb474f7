#pragma once

#include "app/CommandLine.h"

// Runs the study session a command line asks for, in its window, until the
// window closes. Returns the program's exit status: 0 when the session
// ended (completed or stopped), 1 when its files could not be written, 2
// when it could not start (the protocol, the participant's ID, a session
// that has files already), which is said on standard error.
int RunStudySession(const StudyArguments &arguments);
