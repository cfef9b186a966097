#pragma once

namespace tavril {

// Hands the heap's free pages back to the system. Loading the history or compiling the panel leaves much of
// the heap free but still held (texts read, parsing scratch); a tray application that then rests all day
// should not keep it. Does nothing where the C library has no such call.
void returnFreeMemory();

} // namespace tavril
