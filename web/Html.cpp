/*
 * Supplies the markup shared by the catalogue's pages: the frame around a body, the stylesheet
 * that frame links to, and the escaping of plain text. page() escapes the title and the library's
 * name but inserts the body untouched, so whoever builds a body calls escape() on each text in it.
 * The class names in style() are the ones that the page builders write into their markup.
 */
#include "web/Html.h"

namespace Html {

// Works for text and for attribute values in either kind of quotes. Use it exactly once per text:
// a second pass would turn "&lt;" into "&amp;lt;" and show the entity itself.
QString escape(const QString& text) {
    QString out;
    // Room for an eighth more than the text, so that a few replacements do not force a
    // reallocation; longer results still grow as needed.
    out.reserve(text.size() + text.size() / 8);
    // One pass over the original characters, so the "&" of an inserted entity is not escaped
    // again, as could happen with one replacement after another.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray page(const QString& library, const QString& title, const QString& body) {
    // The three texts are filled in by a single arg() call, which does not look for markers inside
    // what it has inserted: a "%1" in a book's title stays as written. The title and the library's
    // name each appear twice.
    return QString("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                   "<title>%1 — %2</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n"
                   "</head>\n<body>\n<header>\n<a class=\"brand\" href=\"/\">Orna</a>\n"
                   "<span class=\"library\" id=\"library\">%2</span>\n<nav>"
                   "<a href=\"/\">Поиск</a> <a href=\"/clas\">Классификации</a></nav>\n"
                   "</header>\n<main>\n<h1>%1</h1>\n%3</main>\n</body>\n</html>\n")
        .arg(escape(title), escape(library), body)
        .toUtf8();
}

QByteArray style() {
    // The raw string ends only at its own closing mark, so quotes and brackets in the rules need
    // no escaping. The narrow-screen block has to stay last, since its selectors are no stronger
    // than those above and win only by coming later. The plain nav rule also reaches the page
    // links, which are a nav too; .pages, being a class selector, overrides its margin and gap.
    return R"CSS(* { box-sizing: border-box; }
body { margin: 0; font-family: "DejaVu Sans", Arial, sans-serif; font-size: 16px;
       line-height: 1.45; color: #1d2329; background: #f4f6f7; }
header { background: #0f6e6e; color: #fff; padding: .6em 1em; display: flex;
         flex-wrap: wrap; align-items: baseline; gap: .4em 1em; }
header a { color: #fff; }
.brand { font-weight: bold; font-size: 1.3em; text-decoration: none; }
.library { font-size: 1.1em; }
nav { margin-left: auto; display: flex; gap: 1em; }
main { max-width: 60em; margin: 0 auto; padding: .5em 1em 2em; }
h1 { font-size: 1.4em; margin: .6em 0; }
form.search { display: grid; grid-template-columns: repeat(auto-fit, minmax(13em, 1fr));
              gap: .5em 1em; background: #fff; padding: 1em; border: 1px solid #d5dcdf;
              border-radius: 6px; }
form.search label { display: flex; flex-direction: column; font-size: .9em; color: #44515a; }
form.search input, form.search select { font: inherit; padding: .35em .5em; width: 100%;
                                        min-width: 0; border: 1px solid #aab6bc;
                                        border-radius: 4px; }
form.search .years { display: flex; gap: .5em; }
form.search .years label { flex: 1; min-width: 0; }
form.search button { font: inherit; padding: .45em 1.2em; background: #0f6e6e; color: #fff;
                     border: 0; border-radius: 4px; align-self: end; cursor: pointer; }
.count { margin: 1em 0 .5em; font-weight: bold; }
ol.results { list-style: none; padding: 0; margin: 0; }
ol.results li { background: #fff; border: 1px solid #d5dcdf; border-radius: 6px;
                padding: .6em .8em; margin-bottom: .5em; }
.title { font-weight: bold; font-size: 1.05em; }
.meta { color: #44515a; font-size: .92em; }
.meta span + span::before { content: " · "; }
.status { display: inline-block; font-size: .85em; padding: 0 .5em; border-radius: 3px; }
.shelf { background: #dff3e4; color: #1c6b35; }
.out { background: #fbe3e0; color: #8e2a1f; }
.pages { margin: 1em 0; display: flex; flex-wrap: wrap; gap: .3em; }
.pages a, .pages strong { padding: .2em .6em; border: 1px solid #aab6bc; border-radius: 4px;
                          background: #fff; text-decoration: none; }
.pages strong { background: #0f6e6e; color: #fff; border-color: #0f6e6e; }
dl.book { display: grid; grid-template-columns: max-content 1fr; gap: .3em 1em;
          background: #fff; padding: 1em; border: 1px solid #d5dcdf; border-radius: 6px; }
dl.book dt { color: #44515a; }
dl.book dd { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; }
ul.headings, ul.tree { padding-left: 1.2em; }
.error { background: #fff; border-left: 4px solid #b3261e; padding: .8em 1em; }
@media (max-width: 600px) {
  body { font-size: 15px; }
  nav { margin-left: 0; }
  dl.book { grid-template-columns: 1fr; }
  dl.book dt { font-weight: bold; margin-top: .4em; }
}
)CSS";
}

} // namespace Html
