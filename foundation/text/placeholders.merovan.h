#pragma once
// The program's placeholder values: numbered placeholders (&1176) from two built-in texts and
// otherwise from the companion library "libPraxPh.so" beside the program, bound on first need;
// named ones are RAL colours (&RAL9010) and countries by ISO 3166-1 alpha-2 code (&AT). Every
// value is a German text with a text group and id, translated into the requested language.

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/Basics.h"
#include "foundation/text/placeholders.h"

// The lot designation of the global settings for &1176 and &1281; the settings module installs
// it at its start. Missing, or answering the empty text, the built-in "Los" / "Lose" apply.
using TLotDesignationProvider = std::function<QString()>;
void SetLotDesignationProvider(TLotDesignationProvider provider);

class TMerovanPlaceholderTools : public TAbstractPlaceholderTools {
public:
    TMerovanPlaceholderTools();
    ~TMerovanPlaceholderTools() override;

    QString GetPlaceHolderValue(const QString& aPlaceholder) override;
    // A copy of the placeholders known, built on first request: the numbers the library knows
    // (1 to 1000, then on while found), the countries and the RAL colours.
    std::unique_ptr<TPlaceholderDictionary> getPlaceholders() override;

    // Numbered placeholders.
    QString PlaceholderToA(int32_t i);
    QString PlaceholderToA(int32_t i, bool& found, tLanguageEnum aLanguage);
    // Named placeholders (the name without marker).
    QString PlaceholderToA(const QString& index, tLanguageEnum aLanguage);
    QString PlaceholderToA(const QString& index, bool& aFound, tLanguageEnum aLanguage);

    static bool StringHasPlaceholder(const QString& str);

    // Class state: the library (unloaded by FreeResources), translator and dictionaries.
    static void InitPlaceHolderTools();
    static void FreeResources();
    // The library's full name; empty gives the program's folder joined with "libPraxPh.so".
    static void SetCompanionLibraryFileName(const QString& fileName);

private:
    std::unique_ptr<TPlaceholderDictionary> fPlaceholderDictionary;
};

// The one process-wide tools object; the article master data replaces placeholders here.
class TMerovanPlaceHolderHandler {
public:
    static QString ReplacePlaceholders(const QString& aPlaceholderString);
};
