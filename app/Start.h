#pragma once

// The windows that live for the whole run, created in the program's order in
// the current folder (the start folder): the main window, the data module,
// then the windows the menu shows. On a fresh start folder the data module
// creates dat with its tables, clas and rep.
void createApplicationWindows();
// Destroys every window and the data module, the latest first; each resets its reference.
void destroyApplicationWindows();

// Creates the windows, shows the main window and runs until the program ends;
// the process's exit code. A start that fails (the data cannot be made, the
// server is not reached) shows its error and ends with 1.
int runApplication();
