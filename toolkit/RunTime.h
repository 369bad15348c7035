#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

int screenHeight();
QDate today();
QTime timeNow();
QDateTime now();
QString shortDate(const QDate& date); // the locale's short date form
QString longTime(const QTime& time);  // the locale's long time form
