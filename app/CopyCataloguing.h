#pragma once

class Tmain;

// Copy cataloguing in the program: the window "Поиск в каталогах" opened from
// the main menu ("Сервис") and from the book window in edit mode. A record
// taken there becomes a new book in the book window, which the menu opens as
// "Хранилище данных" → "Книги" does.
namespace CopyCataloguing {

// Connects the book window's "Из каталога" to the window (at start-up).
void install(Tmain& main);
void openFromMenu(Tmain& main);

} // namespace CopyCataloguing
