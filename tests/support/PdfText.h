#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// The text of a PDF file as poppler's pdftotext reads it, one entry a page
// ("" when the file cannot be read).
inline QStringList pdfPages(const QString& file) {
    QProcess reader;
    reader.start("pdftotext", {"-layout", "-enc", "UTF-8", file, "-"});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Whether every font of the PDF file is embedded in it, as pdffonts lists them.
inline bool pdfFontsEmbedded(const QString& file) {
    QProcess lister;
    lister.start("pdffonts", {file});
    if (!lister.waitForFinished(60000) || lister.exitCode() != 0)
        return false;
    const QStringList lines = QString::fromUtf8(lister.readAllStandardOutput()).split(u'\n');
    int fonts = 0;
    for (qsizetype i = 2; i < lines.size(); ++i) { // after the heading and its rule
        const QStringList columns = lines[i].split(u' ', Qt::SkipEmptyParts);
        if (columns.size() < 5)
            continue;
        ++fonts;
        // name, type..., encoding, emb, sub, uni, object, ID: emb is fifth from the end
        if (columns[columns.size() - 5] != "yes")
            return false;
    }
    return fonts > 0;
}
