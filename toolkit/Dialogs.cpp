/*
 * Puts the program's questions to the person through Qt's dialogs, behind a service that can be
 * exchanged. Callers go through dialogs(), which creates RealDialogs on first use unless
 * setDialogs() has filled the slot. Both file dialogs run through runFileDialog(), which builds
 * its filters with fileDialogFilters() and moves the process to the chosen file's folder.
 */
#include "toolkit/Dialogs.h"
#include "text/TextFile.h"
#include "toolkit/Printing.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>

QStringList fileDialogFilters(const QString& filter) {
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    // Takes the parts two at a time; a last part without a partner is dropped. An empty filter
    // splits into one empty part and so gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // A description that names its patterns already ("Тексты (*.txt)") keeps only its words.
        static const QRegularExpression patternsAtEnd(QStringLiteral("\\s*\\([^()]*\\)$"));
        description.remove(patternsAtEnd);
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        // Both values are filled in by one call, so a "%2" inside the description is not taken for
        // a place to fill.
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters;
}

void enterFolderOf(const QString& file) {
    QDir::setCurrent(QFileInfo(file).absolutePath());
}

void startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Only a failure to start the program is noticed here; how it ends later is not reported.
    if (!process.startDetached())
        throw FileError(process.errorString());
}

namespace {

QWidget* activeWindow() {
    return QApplication::activeWindow();
}

QString caption() {
    return QApplication::applicationDisplayName();
}

// The service that asks the person, over Qt's standard dialogs.
class RealDialogs : public DialogService {
public:
    void showModal(QDialog& window) override { window.exec(); }

    void message(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, caption(), text, QMessageBox::Ok, activeWindow());
        box.exec();
    }

    bool confirm(const QString& text) override {
        QMessageBox box(QMessageBox::Question, caption(), text, QMessageBox::Yes | QMessageBox::No,
                        activeWindow());
        // Closing the box with Esc counts as No, so it gives false too.
        return box.exec() == QMessageBox::Yes;
    }

    void error(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, caption(), text, QMessageBox::Ok, activeWindow());
        box.exec();
    }

    QString openFile(const FileDialogOptions& options) override {
        return runFileDialog(options, QFileDialog::AcceptOpen);
    }

    QString saveFile(const FileDialogOptions& options) override {
        return runFileDialog(options, QFileDialog::AcceptSave);
    }

    bool printerSetup() override {
        // The dialog works on the device of printer() itself, so an accepted choice holds for
        // later printing.
        QPrintDialog dialog(&printer().device(), activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }

    void startViewer(const QString& file) override {
        startDetached(QStringLiteral("xdg-open"), {file});
    }

private:
    static QString runFileDialog(const FileDialogOptions& options, QFileDialog::AcceptMode mode) {
        QFileDialog dialog(activeWindow());
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        // The program's save dialogs replace an existing file without asking.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // The current folder is the one enterFolderOf() set after the last choice, so without an
        // initial folder the next dialog opens there.
        dialog.setDirectory(options.initialDir.isEmpty() ? QDir::currentPath()
                                                         : options.initialDir);
        const QStringList filters = fileDialogFilters(options.filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        // Added to a typed name that has no suffix: "report" with "txt" gives "report.txt".
        dialog.setDefaultSuffix(options.defaultExt);
        if (!options.fileName.isEmpty())
            dialog.selectFile(options.fileName);
        // Returns before enterFolderOf(), so a cancelled dialog leaves the current folder as it
        // was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen = dialog.selectedFiles().constFirst();
        enterFolderOf(chosen);
        return chosen;
    }
};

std::unique_ptr<DialogService>& serviceSlot() {
    // A static inside the function is built on first call, so the slot is ready even for use
    // during program start.
    static std::unique_ptr<DialogService> service;
    return service;
}

} // namespace

// The reference holds only until the next setDialogs(), which destroys the service; fetch it anew
// for each use.
DialogService& dialogs() {
    auto& service = serviceSlot();
    if (!service)
        service = std::make_unique<RealDialogs>();
    return *service;
}

void setDialogs(std::unique_ptr<DialogService> service) {
    serviceSlot() = std::move(service);
}
