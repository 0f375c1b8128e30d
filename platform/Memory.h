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

} // namespace platform
