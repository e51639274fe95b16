/*
 * Keeps recent translations in a vector ordered by age, so both lookups scan from the oldest entry
 * and return pointers to what the registry owns. None of these methods takes Monitor(), so a
 * caller that shares the registry between threads holds it for as long as it uses a returned
 * entry.
 */
#include "foundation/text/languagetr.latesttranslationregistry.h"

void TLatestTranslationRegistry::AddTranslationEntry(
    const QString& aTranslatedText, const QString& aOriginalText, const QString& aParameter1,
    const QString& aParameter2, const QString& aParameter3, const QString& aParameter4,
    const QString& aParameter5) {
    auto entry = std::make_unique<TLatestTranslationEntry>();
    entry->TranslatedText = aTranslatedText;
    entry->OriginalText = aOriginalText;
    entry->Parameters = {aParameter1, aParameter2, aParameter3, aParameter4, aParameter5};
    fTranslationEntryList.push_back(std::move(entry));
    // An eleventh entry deletes the first, and pointers handed out for that one dangle from then
    // on.
    while (fTranslationEntryList.size() > size_t(kMaxEntries))
        fTranslationEntryList.erase(fTranslationEntryList.begin());
}

TLatestTranslationEntry* TLatestTranslationRegistry::GetTranslationEntry(
    const QString& aTranslatedText) const {
    for (const auto& e : fTranslationEntryList)
        if (e->TranslatedText == aTranslatedText) return e.get();
    return nullptr;
}

std::vector<TLatestTranslationEntry*> TLatestTranslationRegistry::GetMatchingTranslationEntries(
    const QString& aTranslatedText) const {
    std::vector<TLatestTranslationEntry*> result;
    // Every string contains the empty one, so without the check an entry with empty text would
    // match each message.
    for (const auto& e : fTranslationEntryList)
        if (!e->TranslatedText.isEmpty() && aTranslatedText.contains(e->TranslatedText))
            result.push_back(e.get());
    return result;
}
