#pragma once
// The process's memory.

namespace platform {

// Sets the allocator up for this program, before its first threads: at most
// two arenas. The drawing threads and the pool threads that help them each
// got an arena of their own, and what one of them freed stayed there, unused
// by the others (1500-row plan PDF: 186 MB peak instead of 155).
void SetUpAllocator();

// Gives the memory the allocator keeps freed back to the system (after a
// large piece of work, so that the next one starts lower).
void GiveBackFreedMemory();

// What the process may still take, in bytes, as far as the system tells:
// the least of the room left under its address-space limit (ulimit -v), under
// its control group's limit, and of the memory the system has available with
// its free swap; -1 when nothing tells.
long long MemoryLeft();

} // namespace platform
