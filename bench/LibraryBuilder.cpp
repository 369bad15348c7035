/*
 * Generates every row of the benchmark library from its number alone, so builds of the same size
 * hold the same data and a search has a known number of hits. pick chooses words from the static
 * lists by a scrambled number. buildLibrary makes the books first, writes the numbers of the open
 * loans into them while making the loans, and only then passes books, readers and loans to the
 * fixture.
 */
#include "LibraryBuilder.h"
#include <QStringList>

namespace {

// Picks deterministically from a list by a number.
const QString& pick(const QStringList& list, quint64 n) {
    // Dropping the low seven bits of the product scatters neighbouring numbers over the list,
    // which must not be empty because its size is the divisor. For n = 2 and eight words,
    // 5308871522 >> 7 is 41475558, and modulo 8 that gives index 6.
    return list[qsizetype((n * 2654435761u >> 7) % quint64(list.size()))];
}

const QStringList& adjectives() {
    static const QStringList words{"Краткая", "Новая",   "Полная",  "Тайная",
                                   "Великая", "Древняя", "Забытая", "Подлинная"};
    return words;
}

const QStringList& subjects() {
    static const QStringList words{"времени",      "города", "моря",       "науки", "искусства",
                                   "мореплавания", "языка",  "математики", "театра"};
    return words;
}

const QStringList& titles() {
    static const QStringList words{"Война и мир",      "Отцы и дети",         "Мёртвые души",
                                   "Записки охотника", "Белые ночи",          "Тихий Дон",
                                   "Основы химии",     "Справочник механика", "Теория чисел",
                                   "Сборник задач",    "Курс физики",         "Атлас мира"};
    return words;
}

const QStringList& surnames() {
    static const QStringList words{"Иванов",  "Петров", "Сидоров", "Кузнецов",
                                   "Смирнов", "Попов",  "Волков",  "Соколов",
                                   "Лебедев", "Козлов", "Новиков", "Морозов"};
    return words;
}

const QStringList& firstNames() {
    static const QStringList words{"Иван", "Пётр", "Сергей", "Анна", "Мария", "Ольга", "Николай"};
    return words;
}

const QStringList& publishers() {
    static const QStringList words{"Наука",          "Мир",
                                   "Просвещение",    "Художественная литература",
                                   "Машиностроение", "Высшая школа"};
    return words;
}

const QStringList& posts() {
    static const QStringList words{"инженер",   "техник",    "мастер",           "слесарь",
                                   "бухгалтер", "экономист", "начальник участка"};
    return words;
}

// The second letter moves on once in 15 numbers, so 225 pairs pass before they repeat: 17 gives
// indexes 2 and 1, "В.Б.". Both 15s must equal the count of letters.
QString initials(quint64 n) {
    static const QString letters = "АБВГДЕИКЛМНОПРС";
    return QString("%1.%2.").arg(letters[qsizetype(n % 15)]).arg(letters[qsizetype(n / 15 % 15)]);
}

// Book 2 becomes "Забытая история времени" and book 7 "Атлас мира. Том 1. Редкое издание".
QString title(int number) {
    if (number % 2 == 0)
        return pick(adjectives(), quint64(number)) + ' ' + HalfTitleWord + ' ' +
               pick(subjects(), quint64(number) / 3);
    // Matches 7, 10007 and so on up to 90007 in 100,000 books. These numbers are all odd, so no
    // title holds both search words.
    const QString rare = number % 10000 == 7 ? ". Редкое издание" : "";
    return pick(titles(), quint64(number)) + QString(". Том %1").arg(number % 7 + 1) + rare;
}

QList<ReaderRow> makeReaders(int count) {
    QList<ReaderRow> rows;
    rows.reserve(count);
    for (int n = 1; n <= count; ++n) {
        ReaderRow row;
        row.number = n;
        row.tabNumber = QString("Т%1").arg(10000 + n);
        row.name = pick(surnames(), quint64(n)) + ' ' + pick(firstNames(), quint64(n) / 5) + ' ' +
                   pick(firstNames(), quint64(n) / 7) + "ович";
        row.year = 1950 + n % 50;
        row.sex = n % 3 == 0 ? "ж" : "м";
        row.job = QString("Цех %1").arg(n % 40 + 1);
        row.post = pick(posts(), quint64(n));
        row.phone1 = QString("2-%1").arg(n % 90000 + 10000);
        row.address = QString("ул. Заводская, д. %1, кв. %2").arg(n % 120 + 1).arg(n % 80 + 1);
        row.entered = QDate(2015, 1, 1).addDays(n % 3000);
        rows << row;
    }
    return rows;
}

} // namespace

// The loan number is left unset here; buildLibrary fills it in for the books that are out.
QList<BookRow> makeBooks(int first, int count) {
    QList<BookRow> rows;
    rows.reserve(count);
    for (int n = first; n < first + count; ++n) {
        BookRow row;
        row.number = n;
        row.title = title(n);
        row.author = pick(surnames(), quint64(n) / 2) + ' ' + initials(quint64(n));
        row.year = 1950 + n % 70;
        row.publisher = pick(publishers(), quint64(n) / 11);
        row.volume = 100 + n % 600;
        row.code = QString("Ш%1").arg(n % 5000 + 100);
        row.entered = QDate(2000, 1, 1).addDays(n % 8000);
        row.lang = n % 10 == 0 ? "англ" : "рус";
        if (n % 5 == 0)
            row.note = "дар читателя";
        if (n % 3 == 0)
            row.annotation = "Книга рассказывает о событиях, людях и открытиях, изменивших жизнь "
                             "целых поколений; для широкого круга читателей.";
        row.binding = n % 4 == 0 ? "мягкий" : "твердый";
        row.specialCode = QString("%1.%2").arg(n % 90 + 10).arg(n % 9);
        row.placeCode = QString("С%1-П%2").arg(n % 30 + 1).arg(n % 8 + 1);
        rows << row;
    }
    return rows;
}

// Books and readers must both be above zero when there are loans, since the counts are used as
// divisors.
void buildLibrary(const LibrarySize& size) {
    QList<BookRow> books = makeBooks(1, size.books);
    QList<LoanRow> loans;
    loans.reserve(size.loans);
    // 195001 with the default sizes. The cap at the book count keeps a book from having two open
    // loans, as that many consecutive loans all go to different books.
    const int openFrom = size.loans - qMin(5000, size.books) + 1;
    for (int n = 1; n <= size.loans; ++n) {
        LoanRow loan;
        loan.number = n;
        // 7919 is prime to the book count: each run of loans over all books
        // reaches every book once.
        loan.book = int(quint64(n) * 7919 % quint64(size.books)) + 1;
        // 31 shares no factor with 10,000, so by default the 5,000 open loans go to 5,000
        // different readers and the other readers hold none. The desk timings need both kinds.
        loan.reader = int(quint64(n) * 31 % quint64(size.readers)) + 1;
        loan.issued = QDate(2021, 1, 1).addDays(n / 200);
        loan.open = n >= openFrom;
        if (loan.open)
            books[loan.book - 1].loan = n;
        else
            loan.returned = loan.issued.addDays(n % 30 + 1);
        if (n % 9 == 0)
            loan.note = "срочно";
        loans << loan;
    }
    addBooks(books);
    addReaders(makeReaders(size.readers));
    addLoans(loans);
}
