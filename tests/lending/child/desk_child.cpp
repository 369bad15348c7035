// A desk driven through its real controls in a loop, for the crash,
// two-program and several-workstation tests and the benchmark:
//   desk_child FOLDER OPERATIONS SEED KILL_AT [SECONDS]
// Issues and returns at random over readers 1..5 and books 1..10 of the
// library in FOLDER (its start folder), and every fifth operation stores a
// prepared batch of rows in DLIST. Each operation the desk announced as done
// is written to standard output once it is ("I loan book", "R loan",
// "B rows"), then the number of error boxes shown ("E count") and of file
// changes made ("W count"). With KILL_AT above 0 the process kills itself
// just before that file change; with -KILL_AT the power goes there (unsynced
// changes are lost, then the kill).
// On a server (ORNA_DATABASE) no local file changes: KILL_AT is 0 there and
// the count stays 0. An operation that fails (a busy server among others)
// shows its error box and is not announced.
// With SECONDS the loop also ends once that time has passed. With a file
// "wait" in FOLDER the child removes it once its desk is shown and then waits
// for a file "go" there, so that children started together begin their loops
// together.
#include "data/DAT.h"
#include "lending/FGIVE.h"
#include "support/FaultVfs.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/ScriptedDialogs.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Issued = "   Выдача состоялась под номером: ";
const QString Returned = "       Книга принята!   ";

void announce(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void issue(TGIVE& desk, int reader, int book) {
    if (!desk.SpeedButton1->isChecked())
        desk.SpeedButton1->click();
    desk.StatusBar1->setPanelText(0, QString());
    desk.SpinEdit1->setText(QString::number(reader));
    desk.BitBtn4->click();
    desk.SpinEdit3->setText(QString::number(book));
    desk.BitBtn5->click();
    desk.BitBtn2->click();
    const QString status = desk.StatusBar1->panelText(0);
    if (status.startsWith(Issued))
        announce(QString("I %1 %2").arg(status.mid(Issued.size()).section(' ', 0, 0)).arg(book));
}

void giveBack(TGIVE& desk, int reader) {
    if (!desk.SpeedButton2->isChecked())
        desk.SpeedButton2->click();
    desk.StatusBar1->setPanelText(0, QString());
    desk.SpinEdit1->setText(QString::number(reader));
    desk.BitBtn4->click();
    const QString loan = desk.DBEdit1->text();
    desk.BitBtn3->click();
    if (desk.StatusBar1->panelText(0).startsWith(Returned))
        announce("R " + loan);
}

void storeBatch(int rows, int first) {
    Query* list = DataM->Qd;
    list->setSql("insert into " + DataPath + "dLIST.db' values(1,:NUM,:KOD,:NAM)");
    list->prepare();
    for (int k = 0; k < rows; ++k) {
        list->paramByName("NUM").setAsInteger(first + k);
        list->paramByName("KOD").setAsString("K");
        list->paramByName("NAM").setAsString("N");
        list->execSQL();
    }
    list->unprepare();
    announce(QString("B %1").arg(rows));
}

// Both files are in the current folder, the child's start folder.
void waitForTheOthers() {
    if (!QFile::remove("wait"))
        return;
    while (!QFile::exists("go"))
        QThread::msleep(5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FaultVfs::install();
    const long killAt = std::atol(argv[4]);
    if (killAt < 0)
        FaultVfs::cutPowerBefore(-killAt);
    else
        FaultVfs::killBefore(killAt);
    QApplication app(argc, argv);
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    const int operations = std::atoi(argv[2]);
    QRandomGenerator random(quint32(std::atoi(argv[3])));
    const ScriptedDialogs& shown = installScriptedDialogs();
    DataM = new TDataM;
    TGIVE desk;
    dialogs().showModal(desk);
    const qint64 milliseconds = argc == 6 ? std::atoll(argv[5]) * 1000 : -1;
    waitForTheOthers();
    QElapsedTimer clock;
    clock.start();
    FaultVfs::arm();
    for (int op = 1; op <= operations && (milliseconds < 0 || clock.elapsed() < milliseconds);
         ++op) {
        runGuarded([&] {
            if (op % 5 == 0)
                storeBatch(3, op);
            else if (random.bounded(3) < 2)
                issue(desk, 1 + random.bounded(5), 1 + random.bounded(10));
            else
                giveBack(desk, 1 + random.bounded(5));
        });
    }
    announce(QString("E %1").arg(shown.errors.size()));
    announce(QString("W %1").arg(FaultVfs::changes()));
    delete DataM;
    return 0;
}
