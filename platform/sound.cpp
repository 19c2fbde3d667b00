/*
 * Each call only appends a line to Calls, so Delay returns without waiting.
 */
#include "sound.h"

void RecordingSound::Sound(int hertz) { Calls.push_back("Sound " + std::to_string(hertz)); }
void RecordingSound::NoSound() { Calls.push_back("NoSound"); }
void RecordingSound::Delay(int milliseconds) { Calls.push_back("Delay " + std::to_string(milliseconds)); }
