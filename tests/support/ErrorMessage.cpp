/*
 * Runs the action and turns a DatabaseError into text; other exceptions pass through.
 */
#include "support/ErrorMessage.h"
#include "data/DatabaseError.h"

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.message().toStdString();
    }
    return "no error";
}
