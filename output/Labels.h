#pragma once
#include "output/LabelSheet.h"
#include "toolkit/Form.h"
#include <QImage>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Query;
class RadioGroup;
class SpinEdit;
class StatusBar;

// "Этикетки и карточки": barcode labels for books and cards for readers,
// for the records of the service list, a range of numbers or the record the
// catalogue window stands on, on a label sheet, a roll label or a layout of
// the user's own; written to a PDF file that is opened in the viewer, or
// printed at 100 % on the current printer. The sheet, the symbology and the
// output are remembered in the user's settings; the preview shows the first
// page as the settings stand.
class Labels : public Form {
    Q_OBJECT
public:
    explicit Labels(QWidget* parent = nullptr);
    ~Labels() override;

    RadioGroup* KindChoice; // "Этикетки книг" (0), "Карточки читателей" (1)
    RadioGroup* SourceChoice; // "Служебный список" (0), "Номера" (1), "Текущая запись" (2)
    SpinEdit* FromNumber;
    SpinEdit* ToNumber;
    QLabel* CurrentRecord;
    QSpinBox* CopiesBox;
    QComboBox* SymbologyBox; // "Code 128", "EAN-13", "QR"
    QComboBox* SheetBox;     // the presets, then "Свой макет"
    QSpinBox* ColumnsBox;
    QSpinBox* RowsBox;
    QDoubleSpinBox* LabelWidthBox;
    QDoubleSpinBox* LabelHeightBox;
    QDoubleSpinBox* LeftMarginBox;
    QDoubleSpinBox* TopMarginBox;
    QDoubleSpinBox* GapXBox;
    QDoubleSpinBox* GapYBox;
    QSpinBox* StartBox; // "начать с этикетки №"
    QLineEdit* LibraryNameBox;
    RadioGroup* OutputChoice; // "PDF-файл" (0), "Принтер" (1)
    QLabel* Preview;
    QPushButton* PrintButton;
    QPushButton* CloseButton;
    StatusBar* StatusBar1;

    // Opens the window for books (1) or readers (2), or for the kind chosen
    // last (0); number is the record of that kind the caller stands on, 0
    // when there is none.
    void showFor(int kind, int number);

    void FormActivate();
    void PrintButtonClick();
    void CloseButtonClick();
    void SheetBoxChange();
    void SettingsChange();
    void LibraryNameBoxChange();

    // The layout as the controls stand.
    SheetLayout layout() const;
    ScanCode::Symbology symbology() const;
    // The labels of the chosen records, each as many times as asked; at most
    // limit of them (-1: all).
    QList<LabelContent> chosenLabels(int limit = -1);
    // The first page as the preview shows it.
    const QImage& previewImage() const { return m_preview; }

private:
    void buildControls();
    void connectHandlers();
    void restoreSettings();
    void rememberSettings() const;
    void showLayoutInBoxes(const SheetLayout& layout);
    void refreshPreview();
    void writePdf(const QString& fileName, const QList<LabelContent>& labels);
    QString selection() const;
    int startIndex() const;
    int currentRecord() const; // of the kind chosen, or 0

    Query* m_records;
    int m_kind = 1;
    int m_current = 0; // the caller's record, of m_currentKind
    int m_currentKind = 0;
    bool m_restoring = false;
    QImage m_preview;
};

extern Labels* LabelsForm;

// The window created at start-up; where there is none (a window tested on
// its own), one made for the owner and going with it.
Labels& labelsWindow(QWidget* owner);
