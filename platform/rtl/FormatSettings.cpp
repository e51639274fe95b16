/*
 * Supplies the separators and the date and time patterns for formatting, either fixed or read from
 * the system locale. One shared object is filled from the locale on first use and handed out by
 * reference, so a change to it, direct or through SetFormatSettings, is seen by later calls that
 * fall back on it.
 */
#include "platform/rtl/FormatSettings.h"

#include <QLocale>
#include <mutex>

TFormatSettings TFormatSettings::Invariant() {
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QLatin1Char(',');
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy HH:mm:ss");
    s.ShortTimeFormat = QStringLiteral("HH:mm");
    s.LongTimeFormat = QStringLiteral("HH:mm:ss");
    s.ListSeparator = QLatin1Char(',');
    return s;
}

TFormatSettings TFormatSettings::FromSystemLocale() {
    const QLocale loc = QLocale::system();
    TFormatSettings s;
    s.DecimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint()[0];
    s.ThousandSeparator = loc.groupSeparator().isEmpty() ? QLatin1Char(',') : loc.groupSeparator()[0];
    const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    // The first character that is no letter is the separator: "dd.MM.yy" gives a point.
    for (QChar c : shortDate)
        if (!c.isLetter()) {
            s.DateSeparator = c;
            break;
        }
    // Qt's two-digit year "yy" short formats are widened as Windows users commonly have them.
    QString sd = shortDate;
    if (!sd.contains(QLatin1String("yyyy"))) sd.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    s.ShortDateFormat = sd;
    s.LongDateFormat = loc.dateFormat(QLocale::LongFormat);
    // Qt writes minutes as mm; they become nn here, which leaves mm to the month.
    s.ShortTimeFormat = loc.timeFormat(QLocale::ShortFormat).replace(QLatin1String("mm"), QLatin1String("nn"));
    s.LongTimeFormat = loc.timeFormat(QLocale::LongFormat).replace(QLatin1String("mm"), QLatin1String("nn"));
    s.TimeAMString = loc.amText();
    s.TimePMString = loc.pmText();
    return s;
}

namespace {
std::once_flag gOnce;
TFormatSettings* gSettings = nullptr;
// Has to run before gSettings is used, which is null until then; the static object lives until the
// program ends.
void EnsureSettings() {
    std::call_once(gOnce, [] {
        static TFormatSettings settings = TFormatSettings::FromSystemLocale();
        gSettings = &settings;
    });
}
}  // namespace

TFormatSettings& FormatSettings() {
    EnsureSettings();
    return *gSettings;
}

TFormatSettings SetFormatSettings(const TFormatSettings& settings) {
    EnsureSettings();
    // The copy is taken before the overwrite, so the caller can put the old settings back.
    TFormatSettings old = *gSettings;
    *gSettings = settings;
    return old;
}
