#pragma once
#include <QList>
#include <QString>
#include <functional>

// Folders built beside the ones they replace in a start folder (a restore's
// new dat, clas and rep) and swapped in together. Before the first swap a
// marker file, restore.swapping, names every swap and the built folder's
// identity and is made durable; it is removed once the last swap is. A
// process killed between two swaps leaves the marker, and undoInterrupted
// swaps back those done, so the folder holds the old library whole again:
// what was never reported done is undone. The swapping process holds a lock
// on the marker, so a program starting meanwhile waits for it instead of
// undoing a swap still going on.
namespace FolderSwap {

struct Swap {
    QString built;  // names inside the start folder: "dat.restoring"
    QString target; // "dat"; swapped with it, or renamed to it when absent
};

// Swaps every built folder into the place of its target, all or none: should
// one swap fail, those done are swapped back and DatabaseError is thrown.
// afterSwaps(done) is called with the number of swaps made, from 0 once the
// marker is written to all of them; tests end the process there.
void swapIn(const QString& startFolder, const QList<Swap>& swaps,
            const std::function<void(int)>& afterSwaps = {});

// Undoes the swap a killed process left half done, if any, and removes the
// folders it had built; DatabaseError when that fails.
void undoInterrupted(const QString& startFolder);

} // namespace FolderSwap
