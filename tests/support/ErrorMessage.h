#pragma once
#include <functional>
#include <string>

// The message of the DatabaseError the action throws, or "no error" when it
// throws none.
std::string messageOf(const std::function<void()>& action);
