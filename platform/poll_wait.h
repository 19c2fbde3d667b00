// Waiting and peeking with poll(): the one way the programs wait.
#pragma once

// Whether a read on fd would not block, without reading anything: bytes
// stay where they are for whoever reads next. False for fd < 0.
bool DescriptorReadable(int fd);

// Waits the given milliseconds in poll(), woken by nothing.
void WaitMilliseconds(int milliseconds);
