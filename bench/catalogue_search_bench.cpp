// A search of the local Zebra server in the window "Поиск в каталогах": from
// "Найти" to the results shown, the server started for it as the tests start it.
#include "Bench.h"
#include "data/DAT.h"
#include "import/Catalogues.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

#ifdef ZEBRA_FIXTURE
// Waits for the fixture program to end. A program that cannot be started or crashes gives a
// negative code, so it counts as failure too.
bool runFixture(const QString& command, const QString& folder) {
    return QProcess::execute(ZEBRA_FIXTURE, {command, folder}) == 0;
}

double searchZebra() {
    QTemporaryDir folder;
    const QString zebra = folder.filePath("zebra");
    check(runFixture("start", zebra), "the Zebra server did not start");
    QFile portFile(zebra + "/port");
    check(portFile.open(QIODevice::ReadOnly), "no port of the Zebra server");
    const QString address = "127.0.0.1:" + QString(portFile.readAll().trimmed()) + "/Default";
    const QString conf = CatalogueServers::fileIn(DataM->Database1->startFolder());
    // Lists one server twice, by plain address and by http, so a search asks it over both
    // protocols. Saved before the window is created.
    CatalogueServers::save(
        conf, {{"Zebra", address, "MARC21", ""}, {"Zebra SRU", "http://" + address, "MARC21", ""}});
    installScriptedDialogs();
    double best = 1e9;
    int shown = 0;
    {
        Catalogues window;
        dialogs().showModal(window);
        window.SearchKind->setCurrentIndex(1);
        window.SearchText->setText("peace");
        for (int run = 0; run < 5; ++run) {
            QEventLoop loop;
            // Connected before the click, so that the end of the search cannot be missed. Each run
            // has its own loop, and the connection goes with it.
            QObject::connect(&window.search, &CatalogueSearch::finished, &loop, &QEventLoop::quit);
            // Ends the wait after 15 seconds if the search has not finished.
            QTimer::singleShot(15000, &loop, &QEventLoop::quit);
            QElapsedTimer timer;
            timer.start();
            window.FindButton->click();
            // A search already over when the click returns must not enter the loop, since its quit
            // has passed and only the timeout would end the wait.
            if (window.search.running())
                loop.exec();
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
            shown = window.ResultList->rowCount();
        }
    }
    setDialogs(nullptr);
    QFile::remove(conf);
    runFixture("stop", zebra);
    // Checked last, so a wrong count still leaves the server stopped and the server list removed.
    check(shown == 4, "the search showed " + std::to_string(shown) + " records");
    return best;
}

const bool registered =
    addMeasurement({"search of the local Zebra server (Z39.50 and SRU) shown in the window", 1000,
                    searchZebra, "ms"});
#endif

} // namespace
