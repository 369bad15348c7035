#include "toolkit/RunTime.h"
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

int screenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

QDate today() {
    return QDate::currentDate();
}

QTime timeNow() {
    return QTime::currentTime();
}

QDateTime now() {
    return QDateTime::currentDateTime();
}

QString shortDate(const QDate& date) {
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// Qt's long time form ends in the time zone ("HH:mm:ss t"); the program's
// times are local clock times, so the zone is left out ("07:00:29").
QString longTime(const QTime& time) {
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString clock;
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == u'\'')
            quoted = !quoted;
        if (quoted || ch != u't')
            clock += ch;
    }
    return time.toString(clock.trimmed());
}
