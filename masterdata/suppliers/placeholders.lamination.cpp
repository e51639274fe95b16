/*
 * Supplies the base class's replacement pass with the marker and the dictionary for lamination
 * templates. Build pairs each code with its translated description, Placeholders keeps the result
 * from first use, and getPlaceholders hands out clones of it. The item-data flag is read only
 * while building, so it must be set before the first call of either; a later change has no effect
 * on that object.
 */
#include "masterdata/suppliers/placeholders.lamination.h"

#include "foundation/text/LanguageTr.h"

TLaminationPlaceholderTools::TLaminationPlaceholderTools() {
    // Must match the first character of the codes in PlaceholderToA.
    SetPlaceHolderMarker(QLatin1Char('%'));
}

QString TLaminationPlaceholderTools::PlaceholderToA(TLaminationPlaceholder p) {
    switch (p) {
        case TLaminationPlaceholder::BaseBody:
            return UntranslatedText(QStringLiteral("%BO"));
        case TLaminationPlaceholder::DecorInside:
            return UntranslatedText(QStringLiteral("%FI"));
        case TLaminationPlaceholder::DecorOutside:
            return UntranslatedText(QStringLiteral("%FO"));
        case TLaminationPlaceholder::DecorSide:
            return UntranslatedText(QStringLiteral("%FS"));
        case TLaminationPlaceholder::Gasket:
            return UntranslatedText(QStringLiteral("%GA"));
        case TLaminationPlaceholder::Ordernumber:
            return UntranslatedText(QStringLiteral("%ON"));
        case TLaminationPlaceholder::Surface:
            return UntranslatedText(QStringLiteral("%FL"));
    }
    // Reached only by a value cast from outside the enumeration.
    return QString();
}

QString TLaminationPlaceholderTools::GetPlaceholderValueByEnum(TLaminationPlaceholder p) {
    switch (p) {
        case TLaminationPlaceholder::BaseBody:
            return TranslateText(QStringLiteral("Grundkörperfarbe"), 99, 209988);
        case TLaminationPlaceholder::DecorInside:
            return TranslateText(QStringLiteral("Dekor Innen"), 99, 209989);
        case TLaminationPlaceholder::DecorOutside:
            return TranslateText(QStringLiteral("Dekor Außen"), 99, 209990);
        case TLaminationPlaceholder::DecorSide:
            return TranslateText(QStringLiteral("Dekorseite"), 99, 209991);
        case TLaminationPlaceholder::Gasket:
            return TranslateText(QStringLiteral("Dichtungsfarbe"), 99, 209992);
        case TLaminationPlaceholder::Ordernumber:
            return TranslateText(QStringLiteral("Bestellnummer"), 99, 209993);
        case TLaminationPlaceholder::Surface:
            return TranslateText(QStringLiteral("Oberfläche"), 99, 210414);
    }
    return QString();
}

std::unique_ptr<TPlaceholderDictionary> TLaminationPlaceholderTools::Build() const {
    auto d = std::make_unique<TPlaceholderDictionary>();
    // Relies on the values running from 0 without gaps and on Surface being the last, which gives
    // seven passes. An enumerator added behind Surface would be left out.
    for (int i = 0; i <= int(TLaminationPlaceholder::Surface); ++i) {
        const auto p = TLaminationPlaceholder(i);
        // With the flag off the dictionary gets five entries, with it on seven.
        if (!fShowItemDataPlaceholder &&
            (p == TLaminationPlaceholder::Ordernumber || p == TLaminationPlaceholder::Surface))
            continue;
        auto v = std::make_unique<TPlaceholderValue>();
        v->TranslatedText = GetPlaceholderValueByEnum(p);
        d->Add(PlaceholderToA(p), std::move(v));
    }
    return d;
}

const TPlaceholderDictionary& TLaminationPlaceholderTools::Placeholders() {
    // The dictionary is not replaced once made, so the returned reference holds as long as this
    // object.
    if (!fPlaceholderDictionary) fPlaceholderDictionary = Build();
    return *fPlaceholderDictionary;
}

std::unique_ptr<TPlaceholderDictionary> TLaminationPlaceholderTools::getPlaceholders() {
    // The base hands out a dictionary the caller owns: a copy of the one made on first use.
    auto d = std::make_unique<TPlaceholderDictionary>();
    // The kept dictionary owns its values, so each one is cloned; the caller can change or free
    // its copy without touching the kept one.
    for (const auto& [k, v] : Placeholders().Items()) d->Add(k, v->Clone());
    return d;
}

// The flag is off in the temporary object, so "%ON" and "%FL" are not in its dictionary. Each call
// makes a new object, so nothing is cached between calls.
QString ReplaceLaminationPlaceholders(const QString& text) {
    TLaminationPlaceholderTools tools;
    return tools.ReplacePlaceholders(text);
}
