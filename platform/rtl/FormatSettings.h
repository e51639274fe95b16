#pragma once
// "The user's locale": separators and date formats in one process-wide object that tests set.
// Fixed formats (XML numbers, SQL literals, file names) never read it.

#include <QChar>
#include <QString>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. MMMM yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QChar ListSeparator = QLatin1Char(';');

    // Settings of the invariant locale, as the run-time library's TFormatSettings.Invariant.
    static TFormatSettings Invariant();
    // Settings taken from the process's system locale (QLocale::system()).
    static TFormatSettings FromSystemLocale();
};

// The process-wide user settings: taken from the system locale on first use.
TFormatSettings& FormatSettings();
// Replaces them (tests); answers the settings that were in force.
TFormatSettings SetFormatSettings(const TFormatSettings& settings);
