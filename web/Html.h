#pragma once
#include <QByteArray>
#include <QString>

// The pieces every page of the web catalogue is made of. Every value that
// comes from the library or from a request goes through escape().
namespace Html {

// Text safe inside an element and inside a quoted attribute.
QString escape(const QString& text);

// A whole page: the program's name and the library's, the menu, the body
// given (already HTML), in the plain style sheet of style().
QByteArray page(const QString& library, const QString& title, const QString& body);

// The one style sheet, served as /style.css: a page may load nothing from
// elsewhere, nor any inline style or script.
QByteArray style();

} // namespace Html
