#pragma once

// A VFS over the platform's own, made the default, for tests that put files
// under faults. Once armed it counts the calls that change files (writes,
// syncs, truncations, deletions); it can kill the process with SIGKILL just
// before a chosen one, cut the power there (every write and truncation no
// sync has made durable is undone first, as the disk would lose it), or
// make writes to one file fail as a full disk does.
namespace FaultVfs {

void install();
void killBefore(long change); // 0: never
void cutPowerBefore(long change);
void arm(); // counting starts here
long changes();
// The next count writes to the file whose path ends in fileName fail with SQLITE_FULL.
void failWrites(const char* fileName, int count);
int failuresLeft(); // of those, not yet made

} // namespace FaultVfs
