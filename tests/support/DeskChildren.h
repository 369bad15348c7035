#pragma once
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// The desk child (tests/lending/child/desk_child.cpp), a program driving the
// lending desk through its real controls in a loop, as the tests and the
// benchmark run it.

// The library the child works over, stored through the data module: readers
// 1..5 and books 1..10, all on the shelf.
void addDeskChildLibrary();

// What desk children announced on their standard output ("I loan book",
// "R loan", "B rows", "E count"), gathered over one or more runs.
struct Announced {
    QHash<int, int> books; // loan -> book
    QSet<int> returned;    // loans
    int batchRows = 0;
    int errorBoxes = 0;

    void take(const QStringList& lines);
};

// One desk child of its own workstation on a server: its own empty start
// folder and workstation name.
struct ServerDeskChild {
    QString workstation;
    QTemporaryDir folder;
    QProcess process;
    Announced announced;
    QString failure; // why it did not end well; empty when it did
};

// Starts count children with ORNA_DATABASE set to conninfo, each for
// operations operations (and at most seconds, when not negative), with seeds
// seed+1, seed+2, ... and workstations named "desk-SEED". Their loops begin together, once every
// desk is shown; returns then, or with the children that did not get there failed after timeoutMs.
std::vector<std::unique_ptr<ServerDeskChild>>
startServerDeskChildren(const QString& program, const QString& conninfo, int count, int operations,
                        int seed, int seconds, int timeoutMs);

// Waits up to timeoutMs for each child to end and gathers what it announced.
void finishServerDeskChildren(std::vector<std::unique_ptr<ServerDeskChild>>& children,
                              int timeoutMs);
