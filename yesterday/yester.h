// HxYester: reads the mailer's inbound history and writes the callers of the
// day before as Yesterda.Ans and its plain copy Yesterda.Asc into the BBS's
// text-file directory, drawing both on the local screen as they are written.
#pragma once

#include "console.h"

#include <string>

// Exit codes: 0 a complete run, 1 an error message or the operator's
// abort, 100 a data file shorter than a record or ending in a fragment.
// detail: where an error has one, the host path and the reason ("PATH:
// REASON"), for standard error once the console's terminal is back.
int RunYester(int argc, char** argv, Console& console, std::string& detail);
