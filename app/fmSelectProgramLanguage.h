#pragma once
// fmSelectProgramLanguage: the language dialog the program shows before its main window.

#include <cstdint>
#include <functional>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"

// The program language codes the dialog offers (the numbers of tLanguageEnum).
constexpr uint8_t kLanguageGerman = 1;
constexpr uint8_t kLanguageEnglish = 2;
constexpr uint8_t kLanguageFrench = 3;

// The language of the user locale: German 1, French 3, every other language 2.
uint8_t DefaultProgramLanguage();

class TfmSelectProgramLanguage : public TQuorForm {
public:
    explicit TfmSelectProgramLanguage(TComponent* owner);

    // Shows the dialog with the locale's language preselected. True on OK, and then the code
    // holds the chosen language; otherwise False and the code holds the locale's language.
    bool execute(uint8_t& language);

    TQuorPanel* pnlTitle;
    TImage* imgGerman;
    TImage* imgBritish;
    TLabel* lblGerman;
    TLabel* lblEnglish;
    TComboBox* cbLanguage;
    TButton* btnOk;
    TButton* btnAbort;
};

// Fills the combo with "English" (2), "Deutsch" (1), "Français" (3) and selects the entry of
// the code; an unknown code selects "English".
void FillLanguageList(TfmSelectProgramLanguage* form, uint8_t language);

// Steps 5 to 8 of the start: the dialog on the owner asks for the language (prepare sees it
// before it is shown); OK makes the choice the shell texts' language. The framework is not
// told: its texts, settings defaults and right-to-left forms stay those of its own language.
bool ChooseProgramLanguage(TComponent* owner, uint8_t& language,
                           const std::function<void(TfmSelectProgramLanguage*)>& prepare = {});
