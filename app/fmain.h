#pragma once
#include "data/DAT.h"
#include <QMainWindow>

class QAction;
class QMenu;
class Form;
class GradientPanel;

// The main window: its menu is the only way into the program's windows. It
// places them over its client panel GradP1 and shows them modally.
class Tmain : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmain(QWidget* parent = nullptr);
    ~Tmain() override;

    GradientPanel* GradP1;

    QMenu* N1; // "Хранилище данных"
    QAction* N7;
    QAction* N9;
    QAction* N10;
    QMenu* N16;
    QAction* N17;
    QAction* N18;
    QMenu* N11; // "Поиск"
    QAction* N12;
    QAction* N14;
    QAction* N15;
    QAction* N8;
    QAction* N2; // "Прием/Выдача"
    QMenu* N3;   // "Отчеты"
    QAction* N19;
    QAction* N20;
    QMenu* ServiceMenu; // "Сервис"
    QMenu* N4;          // "Настройки"
    QAction* N13;
    QAction* N5; // "Справка"
    QAction* N6; // "Выход"

    // Items of "Сервис".
    QAction* CataloguesItem; // "Поиск в каталогах"
    QAction* LabelsItem;     // "Этикетки"
    QAction* DebtorsItem;    // "Задолжники"

    void SaveWorkArea();

    void N7Click();
    void N9Click();
    void N10Click();
    void N12Click();
    void N14Click();
    void N15Click();
    void N17Click();
    void N18Click();
    void N8Click();
    void N2Click();
    void N19Click();
    void N20Click();
    void N13Click();
    void N5Click();
    void N6Click();
    void LabelsItemClick();
    void DebtorsItemClick();

private:
    void buildClient();
    void buildMenu();
    void connectHandlers();
    // GradP1's bounds with the top counted from the bottom of the screen.
    TWorkArea workAreaBounds() const;
    void placeOnWorkArea(Form& window) const;
    // Sets ListKind, loads QLIST with the selection and shows the report designer on the work area.
    void showReport(int kind, const QString& selection);
};

namespace fmain {
// The main window of the program ("main" cannot name a global variable in C++).
extern Tmain* main;
} // namespace fmain
