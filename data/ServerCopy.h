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
// table's count as it goes. The copy sets the library up first, as
// setUpServerLibrary does, granting the librarians' rights to role when one
// is named. Returns the role the copy ran as. Throws DatabaseError with a
// message for the user.
QString copyLibraryToServer(const QString& startFolder, const QString& conninfo,
                            const std::function<void(const QString&)>& progress,
                            const QString& role = {});

// The administrator's set-up of the library on a server (Server::createLibrary
// with the library's tables), run as the role that is to own it; the
// librarians' group role gets its rights when named. Returns the role it ran
// as. Throws DatabaseError with a message for the user.
QString setUpServerLibrary(const QString& conninfo, const QString& role);
