#pragma once
#include <QString>
#include <stdexcept>

// The one error type of the data layer. It carries the engine's own message
// (SQLite's text, or one of ours such as "Field 'X' not found"), which the
// toolkit's handler wiring shows unchanged in the standard error box.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message);
    QString message() const;
};

// Thrown by an event handler (such as a before-delete handler) to stop the
// action in progress without any message. The toolkit's handler wiring
// swallows it silently.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
