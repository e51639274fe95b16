/*
 * Carries a German text through logging, translation, parameter filling and the record of latest
 * translations. TranslateText uses the program translator if there is one; TranslateTextInLanguage
 * then switches to a second translator, built on first need, when another language is asked for.
 * Both fill placeholders only after translating, so a translation may hold them in a different
 * order. The log settings and the second translator each have a lock, the program translator has
 * none, so it has to be installed and removed while no other thread translates.
 */
#include "foundation/text/LanguageTr.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "foundation/ModuleRegistry.h"
#include "foundation/text/TrText.Merovan.h"
#include "foundation/text/languagetr.latesttranslationregistry.h"
#include "foundation/text/trtext.h"
#include "platform/win/FileRoutines.h"

tLanguageEnum AlternativeTextLanguage = lg_Standard;
tLanguageEnum FallbackLanguage = lg_Standard;
bool UseAlternativeTextLanguage = false;

namespace {

std::unique_ptr<TTranslator> gProgramTranslator;
std::unique_ptr<TMerovanTranslator> gLanguageTranslator;
std::mutex gLanguageTranslatorLock;

std::mutex gLogLock;
TTextIdLogSettings gLog;

void LogLine(const QString& line) {
    TTextIdLogSettings log;
    {
        // The settings are copied under the lock, so the files are written without holding it.
        std::lock_guard<std::mutex> lock(gLogLock);
        log = gLog;
    }
    // A failed append only loses the line.
    if (log.LogTextIds && !log.FirstLogFile.isEmpty()) AppendTextLine(log.FirstLogFile, line);
    if (!log.SecondLogFile.isEmpty() && !log.SuppressSecondLog)
        AppendTextLine(log.SecondLogFile, line);
}

bool AnyParameter(const QString& p1, const QString& p2, const QString& p3, const QString& p4,
                  const QString& p5) {
    return !(p1.isEmpty() && p2.isEmpty() && p3.isEmpty() && p4.isEmpty() && p5.isEmpty());
}

}  // namespace

// Finds the places first, in up to five slots, and then replaces them. Slot k stands for parameter
// k + 1 unless a digit after # names another: "#2 #" with A and B gives "B B", as #2 takes the
// first slot but reads the second parameter, and the bare # falls into the second slot.
void FillTextParameters(QString& text, const QString& p1, const QString& p2, const QString& p3,
                        const QString& p4, const QString& p5) {
    struct Slot {
        int pos = -1;  // -1 = free
        int len = 0;
        int param = 0;
    };
    // Most texts have no place for a parameter: lists fill one per row and column.
    if (!text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('#'))) return;
    const std::array<const QString*, 5> params{&p1, &p2, &p3, &p4, &p5};
    std::array<Slot, 5> slots{};
    for (int i = 0; i < 5; ++i) {
        const char16_t place[2] = {u'%', char16_t(u'1' + i)};
        // %1 to %5 go first and claim the slot of their own number.
        const int p = int(text.indexOf(QStringView(place, 2)));
        if (p >= 0) slots[i] = Slot{p, 2, 0};
    }
    const int n = text.size();
    for (int c = 0; c < n; ++c) {
        if (text[c] != QLatin1Char('#')) continue;
        auto free =
            std::find_if(slots.begin(), slots.end(), [](const Slot& s) { return s.pos < 0; });
        // With all five slots taken, further # stay in the text.
        if (free == slots.end()) continue;
        *free = Slot{c, 1, 0};
        if (c + 1 < n && text[c + 1] >= QLatin1Char('0') && text[c + 1] <= QLatin1Char('9')) {
            free->len = 2;
            const int d = text[c + 1].unicode() - '0';
            free->param = d >= 1 && d <= 5 ? d : 0;
        }
    }
    std::array<int, 5> order{0, 1, 2, 3, 4};
    // Replacing from right to left keeps the positions still to come valid. Free slots, at -1,
    // sort to the end.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return slots[a].pos > slots[b].pos; });
    for (int k : order) {
        const Slot& s = slots[k];
        if (s.pos < 0) continue;
        text.remove(s.pos, s.len);
        const QString& value = *params[s.param ? s.param - 1 : k];
        if (!value.isEmpty()) text.insert(s.pos, value);
    }
}

QString TranslateText(const QString& text, int group, int id, const QString& p1, const QString& p2,
                      const QString& p3, const QString& p4, const QString& p5) {
    // The request is logged before anything else, so it shows up even with no translator
    // installed.
    LogTranslationGroupId(group, id);
    QString result = text;
    TTranslator* tr = gProgramTranslator.get();
    if (tr) result = tr->GetText(0, group, id, text);
    if (AnyParameter(p1, p2, p3, p4, p5)) FillTextParameters(result, p1, p2, p3, p4, p5);
    if (tr) {
        // The registry receives the finished text with its source and parameters, under its own
        // lock.
        auto& registry = tr->LatestTranslationRegistry();
        std::lock_guard<std::recursive_mutex> lock(registry.Monitor());
        registry.AddTranslationEntry(result, text, p1, p2, p3, p4, p5);
    }
    return result;
}

QString TranslateTextInLanguage(tLanguageEnum language, const QString& text, int group, int id,
                                const QString& p1, const QString& p2, const QString& p3,
                                const QString& p4, const QString& p5) {
    QString result;
    TTranslator* tr = gProgramTranslator.get();
    if (language == ProgramLanguage && tr) {
        result = tr->GetText(0, group, id, text);
    } else if (!tr) {
        result = text;
    } else {
        // The translator is shared and set to a language per call, so the lock is held until its
        // text has been read.
        std::lock_guard<std::mutex> lock(gLanguageTranslatorLock);
        if (!gLanguageTranslator)
            gLanguageTranslator =
                std::make_unique<TMerovanTranslator>(tr->Path(), lg_Standard, lg_Standard);
        gLanguageTranslator->Setlanguage1(language);
        gLanguageTranslator->Setlanguage2(FallbackLanguage);
        result = gLanguageTranslator->GetText(0, group, id, text);
    }
    if (AnyParameter(p1, p2, p3, p4, p5)) FillTextParameters(result, p1, p2, p3, p4, p5);
    return result;
}

QString TranslateTextAlternative(const QString& text, int group, int id, const QString& p1,
                                 const QString& p2, const QString& p3, const QString& p4,
                                 const QString& p5) {
    // lg_Standard is resolved at each call, so a later change of ProgramLanguage takes effect.
    const tLanguageEnum language =
        AlternativeTextLanguage == lg_Standard ? ProgramLanguage : AlternativeTextLanguage;
    return TranslateTextInLanguage(language, text, group, id, p1, p2, p3, p4, p5);
}

QString GetFormTextTr(const QString& text, int vId, int idx1, const QString& idx3) {
    TTranslator* tr = gProgramTranslator.get();
    return tr ? tr->GetFormText(vId, idx1, idx3, text) : text;
}

void LogTranslationGroupId(int group, int id) {
    LogLine(QString::number(group) + u',' + QString::number(id));
}

void LogTranslationId(const QString& text) { LogLine(u'[' + text + u']'); }

void LogFormTranslation(int formNumber, const QString& text) {
    LogLine(QStringLiteral("Form:") + QString::number(formNumber) + u',' + text);
}

TTextIdLogSettings TextIdLogSettings() {
    std::lock_guard<std::mutex> lock(gLogLock);
    return gLog;
}

void SetTextIdLogSettings(const TTextIdLogSettings& settings) {
    std::lock_guard<std::mutex> lock(gLogLock);
    gLog = settings;
}

TTranslator* ProgramTranslator() { return gProgramTranslator.get(); }

void SetProgramTranslator(std::unique_ptr<TTranslator> translator) {
    // The former translator is freed here, so a pointer got from ProgramTranslator must not be
    // used past this call.
    gProgramTranslator = std::move(translator);
}

void FinalizeLanguageTr() {
    gProgramTranslator.reset();
    {
        std::lock_guard<std::mutex> lock(gLanguageTranslatorLock);
        gLanguageTranslator.reset();
    }
    std::lock_guard<std::mutex> lock(gLogLock);
    // LogTextIds may stay set: without file names LogLine writes nothing.
    gLog.FirstLogFile.clear();
    gLog.SecondLogFile.clear();
}

void RegisterLanguageTrModule() {
    RegisterModule({QStringLiteral("LanguageTr"), nullptr, FinalizeLanguageTr,
                    QStringLiteral("LanguageTr"), 0});
}
