#pragma once
// The registry of the latest translations: the last ten texts TranslateText produced, with the
// German original and the parameters, so a composed message can be traced back to its parts.

#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/SysUtils.h"

using TParameterArray = std::array<QString, 5>;

class TLatestTranslationEntry : public TObject {
public:
    QString TranslatedText;
    QString OriginalText;
    TParameterArray Parameters;  // parameter 1 first
};

class TLatestTranslationRegistry : public TObject {
public:
    static constexpr int kMaxEntries = 10;

    TLatestTranslationRegistry() = default;
    TLatestTranslationRegistry(const TLatestTranslationRegistry&) = delete;
    TLatestTranslationRegistry& operator=(const TLatestTranslationRegistry&) = delete;

    // Appends an entry and drops the oldest beyond ten.
    void AddTranslationEntry(const QString& aTranslatedText, const QString& aOriginalText,
                             const QString& aParameter1, const QString& aParameter2,
                             const QString& aParameter3, const QString& aParameter4,
                             const QString& aParameter5);
    // The oldest entry whose translated text equals the argument; owned by the registry.
    TLatestTranslationEntry* GetTranslationEntry(const QString& aTranslatedText) const;
    // Every entry (oldest first) whose non-empty translated text occurs inside the argument;
    // the caller owns the list, not the entries.
    std::vector<TLatestTranslationEntry*> GetMatchingTranslationEntries(
        const QString& aTranslatedText) const;
    int Count() const { return int(fTranslationEntryList.size()); }

    // The registry's monitor: held around AddTranslationEntry by TranslateText, and by any
    // other thread that reads the registry.
    std::recursive_mutex& Monitor() { return fMonitor; }

private:
    std::vector<std::unique_ptr<TLatestTranslationEntry>> fTranslationEntryList;
    std::recursive_mutex fMonitor;
};
