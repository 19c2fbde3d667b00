// Waiting in poll(), the one way the programs wait.
#pragma once

// Waits the given milliseconds in poll(), woken by nothing; a signal does not
// cut the wait short.
void WaitMilliseconds(int milliseconds);
