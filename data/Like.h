#pragma once

struct sqlite3;

// Replaces SQLite's like() (2 and 3 arguments) on the connection by one that
// folds case for Cyrillic and every other alphabet as well as for ASCII.
void registerLike(sqlite3* db);
