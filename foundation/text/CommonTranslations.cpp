/*
 * Maps a message number to a fixed German text and hands it to TranslateText together with its
 * text id and the parameters it needs. The German text is also the result when no translator is
 * installed, so its # places must match the order of the arguments passed.
 */
#include "foundation/text/CommonTranslations.h"

#include "foundation/text/LanguageTr.h"

namespace {
constexpr int kGroup = 99;
}

QString GetCommonTranslation(int messageNumber, const QStringList& parameters) {
    // A missing parameter reads as empty, so callers may pass a shorter list. The messages here
    // ask for at most the first two.
    const auto p = [&](int i) { return i < parameters.size() ? parameters[i] : QString(); };
    const QString crlf = QStringLiteral("\r\n");
    switch (messageNumber) {
        case 1000:
            return TranslateText(QStringLiteral("Die Datenbank konnte nicht erstellt werden. "
                                                "Überprüfen Sie, ob diese eventuell im "
                                                "Hintergrund geöffnet ist."),
                                 kGroup, 200791);
        case 1001:
            // The second # stands between two sentences, so the second parameter is whatever the
            // caller wants there, such as a line break.
            return TranslateText(
                QStringLiteral("Die Reporteinstellung 'Unterpositionen mit Hauptpositionen "
                               "zusammenhalten' im Report '#' widerspricht der Einstellung "
                               "'Einsatzelemente separat' des Jobhalls.#Damit der Report "
                               "ausgeführt werden kann, deaktivieren Sie bitte die Option "
                               "'Einsatzelemente separat' in den Jobhall-Einstellungen."),
                kGroup, 207582, p(0), p(1));
        case 1002:
            return TranslateText(QStringLiteral("Der Einfluss von Schrauben wurde durch einen "
                                                "pauschalen Aufschlag von U=# gemäß EN 12631: "
                                                "2012, Absatz 6.3.4 bereits berücksichtigt."),
                                 kGroup, 2112257, p(0));
        case 1003:
            // This text ends at the equals sign and has no place to fill, so the value has to be
            // appended to the result.
            return TranslateText(QStringLiteral("Der Einfluss von Schrauben wird berücksichtigt "
                                                "durch einen Aufschlag von U="),
                                 kGroup, 207744);
        case 2000:
            return TranslateText(QStringLiteral("Wollen Sie die Änderungen speichern?"), kGroup,
                                 204429);
        case 3000:
            return TranslateText(QStringLiteral("Ohne Vorgabe"), kGroup, 10259);
        case 4000:
            return TranslateText(QStringLiteral("Die Datei \"#\" konnte wegen einer fehlerhaften "
                                                "Grafik nicht erzeugt werden."),
                                 kGroup, 209761, p(0));
        case 4001:
            // The four # take line break, line break, currency list, line break. As the breaks are
            // not empty, the places are filled even without a list.
            return TranslateText(QStringLiteral("Die Währung(en) sind ungültig:####Bitte legen "
                                                "Sie die Währung(en) wieder an."),
                                 kGroup, 210694, crlf, crlf, p(0), crlf);
        case 4002:
            return TranslateText(QStringLiteral("Der Druckauftrag konnte nicht gestartet werden. "
                                                "Überprüfen Sie die Verfügbarkeit des Druckers!"),
                                 kGroup, 203189);
        default:
            return QString();
    }
}
