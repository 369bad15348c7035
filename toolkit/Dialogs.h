#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class QDialog;

struct FileDialogOptions {
    QString filter; // "Классификации (*.lbr)|*.lbr" style: description|pattern pairs
    QString initialDir;
    QString defaultExt; // without the dot
    QString fileName;   // proposed name
};

// Everything that waits for the person: modal showing of windows, message
// boxes, confirmations, the error box, file dialogs, the printer setup dialog,
// and the detached start of the text viewer. Windows reach it only through
// dialogs(); tests install ScriptedDialogs.
class DialogService {
public:
    virtual ~DialogService() = default;

    // Shows the window modally and returns when it is closed.
    virtual void showModal(QDialog& window) = 0;
    // Message box with one OK button; caption the application title.
    virtual void message(const QString& text) = 0;
    // Yes/No confirmation with a question icon; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // The standard error box.
    virtual void error(const QString& text) = 0;
    // File dialogs: the chosen path, or "" when cancelled. Choosing a file
    // makes its folder the process's current folder.
    virtual QString openFile(const FileDialogOptions& options) = 0;
    virtual QString saveFile(const FileDialogOptions& options) = 0;
    // The printer setup dialog; its choice becomes the current printer setting. True for OK.
    virtual bool printerSetup() = 0;
    // Starts the system's text viewer for the file without waiting; a failure
    // to start throws FileError with the system's message.
    virtual void startViewer(const QString& file) = 0;
};

DialogService& dialogs();
// Replaces the service (the previous one is destroyed); nullptr restores the real one.
void setDialogs(std::unique_ptr<DialogService> service);

// Helpers every dialog service shares.

// Qt name filters from the program's "description|pattern" pairs, patterns
// separated by ';' ("Тексты|*.txt;*.asc" gives "Тексты (*.txt *.asc)").
QStringList fileDialogFilters(const QString& filter);
// Makes the folder of the chosen file the process's current folder.
void enterFolderOf(const QString& file);
// Starts a program as a detached process, not waiting for it; a failure to
// start throws FileError with the system's message.
void startDetached(const QString& program, const QStringList& arguments);
