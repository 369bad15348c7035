#pragma once

// A VFS over the platform's own that counts the calls that change files
// (writes, syncs, truncations, deletions) once armed, and kills the process
// with SIGKILL just before the call numbered killAt (0: never). Installed as
// the default VFS, so every file of the connection goes through it.
namespace CountingVfs {

void install(long killAt);
void arm(); // counting starts here: the folder's opening is not counted
long count();

} // namespace CountingVfs
