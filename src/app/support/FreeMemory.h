#pragma once

namespace tavril {

// Hands the heap's free pages back to the system. Loading the history or compiling the panel leaves much of
// the heap free but still held (texts read, parsing scratch); a tray application that then rests all day
// should not keep it. Does nothing where the C library has no such call.
void returnFreeMemory();

// Has every thread allocate from one heap. By default the C library gives each thread that allocates a
// heap of its own, kept once the thread has ended: the history's decoding threads each left some hundreds of
// kilobytes held in theirs, partly by texts of the entries still in use (about 2 MB of the 20,000-entry
// history's 12 MB at rest). Called first thing in main(), before any thread starts. Does nothing where the
// C library has no such setting.
void shareOneHeap();

} // namespace tavril
