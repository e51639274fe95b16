#pragma once
// LanguageTr: the one call through which every user-visible framework text passes.
//
// TranslateText translates the German text through the program translator when one is
// installed, fills in the parameters and records the result in the translator's registry of
// latest translations. The system installs no program translator, so texts come out in German.

#include <QString>
#include <memory>

#include "foundation/Basics.h"

class TTranslator;

// The language of alternative texts; lg_Standard stands for ProgramLanguage.
extern tLanguageEnum AlternativeTextLanguage;
// The fallback language of the language translator; lg_Standard at start.
extern tLanguageEnum FallbackLanguage;
// Set by the article master data only while it replaces placeholders.
extern bool UseAlternativeTextLanguage;

// The German text, translated when a program translator is installed, with P1..P5 filled in
// ("%1".."%5", "#", "#1".."#5"). With all parameters empty nothing is filled.
QString TranslateText(const QString& text, int group, int id, const QString& p1 = QString(),
                      const QString& p2 = QString(), const QString& p3 = QString(),
                      const QString& p4 = QString(), const QString& p5 = QString());
inline QString TranslateText1(const QString& text, int group, int id, const QString& p1) {
    return TranslateText(text, group, id, p1);
}
inline QString TranslateText5(const QString& text, int group, int id, const QString& p1,
                              const QString& p2, const QString& p3, const QString& p4,
                              const QString& p5) {
    return TranslateText(text, group, id, p1, p2, p3, p4, p5);
}
// For texts without a text id: the text unchanged.
inline QString UntranslatedText(const QString& text) { return text; }
inline QString UntranslatedText(const QString& text, QString& result) { return result = text; }
inline void UntranslatedText(QString& result, const QString& text) { result = text; }

// The text in the given language with its parameters filled in; nothing is logged or recorded.
QString TranslateTextInLanguage(tLanguageEnum language, const QString& text, int group, int id,
                                const QString& p1 = QString(), const QString& p2 = QString(),
                                const QString& p3 = QString(), const QString& p4 = QString(),
                                const QString& p5 = QString());
// TranslateTextInLanguage with AlternativeTextLanguage (ProgramLanguage for lg_Standard).
QString TranslateTextAlternative(const QString& text, int group, int id,
                                 const QString& p1 = QString(), const QString& p2 = QString(),
                                 const QString& p3 = QString(), const QString& p4 = QString(),
                                 const QString& p5 = QString());
// A form text for the UI's form translator: vId 0, idx1 the form number, idx3 the element.
QString GetFormTextTr(const QString& text, int vId, int idx1, const QString& idx3);

// Fills the parameters into the text's placeholders, positions taken before any replacement.
void FillTextParameters(QString& text, const QString& p1 = QString(), const QString& p2 = QString(),
                        const QString& p3 = QString(), const QString& p4 = QString(),
                        const QString& p5 = QString());

// The text id log: one line per request to the first log file while LogTextIds is on, and to
// the second log file while it is named and not suppressed. Nothing in the system turns it on.
void LogTranslationGroupId(int group, int id);
void LogTranslationId(const QString& text);
void LogFormTranslation(int formNumber, const QString& text);
struct TTextIdLogSettings {
    bool LogTextIds = false;
    QString FirstLogFile;
    QString SecondLogFile;
    bool SuppressSecondLog = false;
};
TTextIdLogSettings TextIdLogSettings();
void SetTextIdLogSettings(const TTextIdLogSettings& settings);

// The program translator: none at start. Installing one is up to the program; the module owns
// it from then on. Null uninstalls it.
TTranslator* ProgramTranslator();
void SetProgramTranslator(std::unique_ptr<TTranslator> translator);

// Module end: both translators freed, the log file names cleared.
void FinalizeLanguageTr();
// Registers the module "LanguageTr" (its finalization and trace lines) with the module registry.
void RegisterLanguageTrModule();
