// The classification window on a large tree: a 100,000-node classification
// file read into the tree and the tree written back out, each from the
// handler's start to its end, in milliseconds; and "Удалить" near the top of
// that tree over 1,000,000 CLASB rows (the deleted nodes' rows removed, the
// later rows renumbered, the file rewritten) against SQLite running the same
// two statements directly in one transaction.
#include "Bench.h"
#include "classification/ClassificationFile.h"
#include "classification/FKLAS.h"
#include "data/DAT.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/TreeView.h"
#include <QDir>
#include <QPushButton>
#include <sqlite3.h>

namespace {

const int Runs = 3;
const QString Name = "bench.lbr";
const int Roots = 100, Sections = 9, Items = 110; // 100 x (1 + 9 x (1 + 110)) = 100,000 nodes
const int Nodes = Roots * (1 + Sections * (1 + Items));
const int RowsPerNode = 10; // 1,000,000 CLASB rows
// "Удалить" on the first section of the first root: position 1 with 110 nodes below.
const int Deleted = 1, Below = Items;

// Lists each heading directly before everything below it, with its level first. An index in this
// list is the position that KOD holds: 0 is the first root, 1 its first section, 2 to 111 that
// section's items, and 112 the second section.
Headings benchTree() {
    Headings headings;
    headings.reserve(Nodes);
    for (int r = 1; r <= Roots; ++r) {
        headings.append({0, QString("Раздел %1").arg(r)});
        for (int s = 1; s <= Sections; ++s) {
            headings.append({1, QString("Подраздел %1.%2").arg(r).arg(s)});
            for (int i = 1; i <= Items; ++i)
                headings.append(
                    {2, QString("Рубрика %1.%2.%3 техника и наука").arg(r).arg(s).arg(i)});
        }
    }
    return headings;
}

// Gives each position RowsPerNode rows. Both remainders are taken by 100,000, so position 5 gets
// ten equal rows, each with 6 in the second column.
void fillAssignments(DirectConnection& direct) {
    direct.exec("BEGIN");
    direct.exec("DELETE FROM CLASB");
    sqlite3_stmt* insert = direct.prepare("INSERT INTO CLASB VALUES(?1, ?2, ?3)");
    // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so this array has to
    // live until the statement is finalised.
    const QByteArray name = Name.toUtf8();
    for (int row = 0; row < Nodes * RowsPerNode; ++row) {
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, row % 100000 + 1);
        sqlite3_bind_int(insert, 3, row % Nodes);
        check(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    direct.exec("COMMIT");
}

// The rows as filled: the deleted nodes' rows back, the later ones moved back down.
void undoDelete(DirectConnection& direct) {
    direct.exec("BEGIN");
    // Moves the later rows up before the deleted ones return; in the other order the restored rows
    // would be shifted as well. A row now at 1 goes back to 112. This is valid only after a
    // deletion, as on untouched rows it would open a gap.
    direct.exec(QString("UPDATE CLASB SET KOD=KOD+%1 WHERE NAMEK='%2' AND KOD>=%3")
                    .arg(Below + 1)
                    .arg(Name)
                    .arg(Deleted)
                    .toUtf8()
                    .constData());
    sqlite3_stmt* insert = direct.prepare("INSERT INTO CLASB VALUES(?1, ?2, ?3)");
    const QByteArray name = Name.toUtf8();
    for (int row = 0; row < Nodes * RowsPerNode; ++row) {
        const int position = row % Nodes;
        // Keeps positions 1 to 111 and computes their values as fillAssignments does, which
        // restores 1,110 rows.
        if (position < Deleted || position > Deleted + Below)
            continue;
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, row % 100000 + 1);
        sqlite3_bind_int(insert, 3, position);
        check(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    direct.exec("COMMIT");
}

void deleteDirect(DirectConnection& direct) {
    const QByteArray name = Name.toUtf8();
    direct.exec("BEGIN");
    // The removal has to precede the shift: once moved down, the rows from position 112 on would
    // fall into the range 1 to 111 and be deleted too.
    sqlite3_stmt* remove =
        direct.prepare("DELETE FROM CLASB WHERE NAMEK=:N AND KOD BETWEEN :K1 AND :K2");
    sqlite3_bind_text(remove, sqlite3_bind_parameter_index(remove, ":N"), name.constData(),
                      int(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(remove, sqlite3_bind_parameter_index(remove, ":K1"), Deleted);
    sqlite3_bind_int(remove, sqlite3_bind_parameter_index(remove, ":K2"), Deleted + Below);
    check(sqlite3_step(remove) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
    sqlite3_finalize(remove);
    // Closes the gap: position 112 becomes 1 and 113 becomes 2, while position 0 stays where it
    // is.
    sqlite3_stmt* shift = direct.prepare("UPDATE CLASB SET KOD=KOD-:K WHERE NAMEK=:N AND KOD>:L");
    sqlite3_bind_text(shift, sqlite3_bind_parameter_index(shift, ":N"), name.constData(),
                      int(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(shift, sqlite3_bind_parameter_index(shift, ":K"), Below + 1);
    sqlite3_bind_int(shift, sqlite3_bind_parameter_index(shift, ":L"), Deleted + Below);
    check(sqlite3_step(shift) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
    sqlite3_finalize(shift);
    direct.exec("COMMIT");
}

// All four are in seconds; the registrations below turn read and write into milliseconds and
// divide remove by removeDirect.
struct Figures {
    double read = 0, write = 0, remove = 0, removeDirect = 0;
};

Figures measure() {
    ScriptedDialogs& shown = installScriptedDialogs();
    const QString folder = QDir::currentPath() + "/clas";
    QDir().mkpath(folder);
    const QString file = folder + "/" + Name;
    const Headings tree = benchTree();
    writeClassification(file, tree);
    Figures f;
    const int editAllowed = EditAllowed;
    {
        EditAllowed = 1;
        TKLAS window;
        dialogs().showModal(window);
        // Queues the answer to the file dialog before the click, one for each load, since the
        // handler asks for the file again every time.
        const auto load = [&] {
            shown.fileAnswers.push_back(file);
            window.btn1Click();
        };
        f.read = bestSeconds(Runs, load);
        check(window.TrV->nodeCount() == Nodes, "the tree does not hold every node");

        const QString copy = folder + "/copy.lbr";
        // Writes to a second file, so the one that later loads depend on stays as built.
        f.write = bestSeconds(Runs, [&] {
            shown.fileAnswers.push_back(copy);
            window.BitBtn4Click();
        });
        // Reading the copy back and comparing it with the generated headings shows that neither
        // the load nor the write lost or reordered a node.
        check(readClassification(copy) == tree, "the tree written is not the tree read");
        QFile::remove(copy);

        DirectConnection direct;
        fillAssignments(direct);
        window.SpeedButton1->click();
        bool first = true;
        f.remove = bestSeconds(
            Runs,
            [&] {
                // The node is looked up in each run because the preparation has loaded the tree
                // anew.
                window.TrV->setSelected(window.TrV->nodeAt(Deleted));
                window.BitBtn6Click();
            },
            [&] {
                // The first run starts from freshly filled rows, which undoDelete would shift by
                // 111 although nothing had been deleted.
                if (!first)
                    undoDelete(direct);
                first = false;
                window.TreeModified = false; // the file is put back as it was built
                // The deletion left a shorter tree in the file, so the full one must be written
                // before load reads it.
                writeClassification(file, tree);
                load();
            });
        // 111 nodes are gone, which leaves 99,889 in the tree and, in the check after this one,
        // 998,890 rows.
        check(window.TrV->nodeCount() == Nodes - Below - 1, "the node was not deleted");
        check(selectInteger(direct, "SELECT COUNT(*) FROM CLASB") ==
                  (Nodes - Below - 1) * RowsPerNode,
              "the deleted nodes' rows are not gone");
        window.BitBtn1Click();

        // No first-run exception is needed here: the window's last deletion still stands, so the
        // first undoDelete has something to undo.
        f.removeDirect = bestSeconds(
            Runs, [&] { deleteDirect(direct); }, [&] { undoDelete(direct); });
        undoDelete(direct);
        direct.exec("DELETE FROM CLASB");
    }
    // Puts back the global setting that was changed for this window, so that later measurements
    // find it as it was.
    EditAllowed = editAllowed;
    QFile::remove(file);
    check(shown.messages.isEmpty() && shown.errors.isEmpty(),
          "the window said: " + (shown.messages + shown.errors).join("; ").toStdString());
    setDialogs(nullptr);
    std::fprintf(stderr,
                 "  classification: read %.1f ms, write %.1f ms, delete %.1f ms; SQLite delete "
                 "%.1f ms\n",
                 f.read * 1e3, f.write * 1e3, f.remove * 1e3, f.removeDirect * 1e3);
    return f;
}

const Figures& figures() {
    // The first of the three measurements to run pays for the whole of measure, and the others
    // read the stored result. If measure throws, nothing is stored and the next call starts it
    // again.
    static const Figures measured = measure();
    return measured;
}

// addMeasurement returns true, so the chain goes on to register all three, in this order. The
// first two name "ms" as their unit because their target of 500 is a time; the last keeps the
// default "ratio".
const bool registered =
    addMeasurement({"classification file of 100,000 nodes read into the tree", 500,
                    [] { return figures().read * 1e3; }, "ms"}) &&
    addMeasurement({"classification tree of 100,000 nodes written to its file", 500,
                    [] { return figures().write * 1e3; }, "ms"}) &&
    addMeasurement({"classification delete near the top over 1,000,000 CLASB rows", 1.5,
                    [] { return figures().remove / figures().removeDirect; }});

} // namespace
