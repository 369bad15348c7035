#pragma once
#include <QString>
#include <stdexcept>

// The one error type of the data layer. It carries the engine's own message
// (SQLite's text, or one of ours such as "Field 'X' not found"), which the
// toolkit's handler wiring shows unchanged in the standard error box, and
// beside it SQLite's result code and extended result code (0 for errors of
// our own), so a caller can tell a full disk or a busy file from a constraint.
//
// A file held by another program past the busy timeout (SQLITE_BUSY) gets a
// message in Russian that says nothing was written: every write of the
// program runs in a transaction, which that error rolls back whole.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, int code = 0, int extendedCode = 0);
    QString message() const;
    int code() const { return m_code; }                 // primary result code, SQLITE_BUSY ...
    int extendedCode() const { return m_extendedCode; } // SQLITE_BUSY_SNAPSHOT ...
    bool busy() const;
    // A lock another workstation of the server held too long: busy, with a
    // message that says so.
    static DatabaseError serverBusy(const QString& message);

private:
    int m_code;
    int m_extendedCode;
};

// Thrown by an event handler (such as a before-delete handler) to stop the
// action in progress without any message. The toolkit's handler wiring
// swallows it silently.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
