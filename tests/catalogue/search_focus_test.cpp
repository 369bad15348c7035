#include "CatalogueFixture.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"

// A change of tab in the search panel leaves the focus in the new tab's
// first input, wherever it was before, the exits of the input left
// notwithstanding.

namespace {

template <typename Window> class TabFocus : public CatalogueTest<Window> {
protected:
    // The inputs a tab shows, its first one first.
    QList<QWidget*> inputsOf(int tab) const {
        Window& w = *this->window;
        switch (criterionInputs(tab)) {
        case CriterionInputs::Numbers:
        case CriterionInputs::NumbersAndPeriod:
            return {w.BSpinEdit3->editor(), w.BSpinEdit4->editor()};
        case CriterionInputs::Text:
            return {w.BEdit5};
        case CriterionInputs::Dates:
            return {w.BDateTimePicker3, w.BDateTimePicker4};
        }
        return {};
    }

    void expectFirstInputFocusedAfterEveryChange() {
        Window& w = *this->window;
        const int tabs = w.BTabControl1->count();
        for (int from = 0; from < tabs; ++from) {
            for (int to = 0; to < tabs; ++to) {
                if (to == from)
                    continue;
                this->chooseTab(from);
                for (QWidget* input : inputsOf(from)) {
                    this->chooseTab(from);
                    input->setFocus();
                    ASSERT_TRUE(input->hasFocus() ||
                                input->isAncestorOf(QApplication::focusWidget()));
                    w.BTabControl1->clickTab(to);
                    QWidget* first = inputsOf(to).first();
                    QWidget* focus = QApplication::focusWidget();
                    EXPECT_TRUE(focus == first || first->isAncestorOf(focus))
                        << "tab " << from << " (" << input->objectName().toStdString() << ") to "
                        << to << ": focus in "
                        << (focus ? focus->objectName().toStdString() : "nothing");
                }
            }
        }
    }

private:
    // The kind of inputs of a tab, told by its caption.
    CriterionInputs criterionInputs(int tab) const {
        const QString caption = this->window->BTabControl1->tabText(tab);
        if (caption.startsWith("Дата"))
            return CriterionInputs::Dates;
        const QStringList numbers = {"Номер", "Год издания", "Читатель", "Книга", "Год"};
        return numbers.contains(caption) ? CriterionInputs::Numbers : CriterionInputs::Text;
    }
};

using BookTabFocus = TabFocus<TBOOK>;
using ReaderTabFocus = TabFocus<Tpeopl>;

TEST_F(BookTabFocus, EveryTabChangeLandsOnTheFirstInput) {
    this->show(1);
    expectFirstInputFocusedAfterEveryChange();
}

TEST_F(ReaderTabFocus, EveryTabChangeLandsOnTheFirstInput) {
    this->show(1);
    expectFirstInputFocusedAfterEveryChange();
}

// The exit of the input left still does its work.
TEST_F(BookTabFocus, TheToNumberLeftEmptyBecomesZero) {
    this->show(1);
    window->BSpinEdit4->editor()->setFocus();
    window->BSpinEdit4->setText("");
    window->BTabControl1->clickTab(6);
    EXPECT_EQ(window->BSpinEdit4->text(), "0");
    EXPECT_TRUE(window->BSpinEdit3->editor()->hasFocus());
}

} // namespace
