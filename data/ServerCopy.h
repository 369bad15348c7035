#pragma once
#include <QString>
#include <functional>

// Copies the library of a start folder (its eight tables) onto a server that
// holds none of it yet, in one transaction on each side: the local files are
// read under their write locks, so no commit of a desk lands half inside the
// copy, and the server stores all of it or nothing. The server's key sequence
// of DKPRZB continues past every code the local table ever gave. The search
// archive and the service list become the rows of the workstation doing the
// copy. A server whose tables hold rows is refused. progress is told each
// table's count as it goes. Throws DatabaseError with a message for the user.
void copyLibraryToServer(const QString& startFolder, const QString& conninfo,
                         const std::function<void(const QString&)>& progress);
