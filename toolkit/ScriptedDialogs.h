#pragma once
#include "toolkit/Dialogs.h"
#include <QStringList>
#include <deque>

// The dialog service for tests: answers from scripts and records what was shown.
// showModal shows the window modelessly and returns at once (no nested loop);
// the test then drives the window and closes it.
class ScriptedDialogs : public DialogService {
public:
    void showModal(QDialog& window) override;
    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    void error(const QString& text) override;
    QString openFile(const FileDialogOptions& options) override;
    QString saveFile(const FileDialogOptions& options) override;
    bool printerSetup() override;
    void startViewer(const QString& file) override;

    // Scripts: answers taken in order; when empty, confirm answers Yes,
    // file dialogs are cancelled, printer setup answers OK.
    std::deque<bool> confirmAnswers;
    std::deque<QString> fileAnswers; // "" answers as a cancelled dialog
    std::deque<bool> printerSetupAnswers;

    // Records.
    QStringList modals; // objectName of each window shown modally
    QStringList messages;
    QStringList confirmations;
    QStringList errors;
    QList<FileDialogOptions> fileDialogs;
    int printerSetups = 0;
    QStringList viewed; // files given to the viewer

    void clearRecords();

private:
    QString answerFile(const FileDialogOptions& options);
};

// Installs a fresh ScriptedDialogs and returns it (owned by the service slot).
ScriptedDialogs& installScriptedDialogs();
