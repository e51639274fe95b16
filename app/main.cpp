// The program's main block: modules, settings service, language choice, main window.

#include <memory>

#include "app/ArticleDrawings.h"
#include "app/ArticleInfo.h"
#include "app/Screenshots.h"
#include "app/TranslationResources.h"
#include "app/fmMain.h"
#include "app/fmSelectProgramLanguage.h"
#include "cad/model/CAD.Definitions.h"
#include "cad/model/CadSettingsHooks.h"
#include "cad/model/PolyTool.h"
#include "cad/paint/CadPaintModule.h"
#include "foundation/Basics.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/PATHES.h"
#include "foundation/quorver.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "platform/vcl/Forms.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/language/LanguageFiles.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "storage/settings/fkxml.h"
#include "storage/xml/multicompany.types.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/WinForm.h"
#include "ui/forms/fatalerr.h"
#include "ui/forms/mouse.h"
#include "ui/forms/unStatus.h"
#include "ui/forms/winbasics.h"
#include "ui/lists/OGLStub.h"
#include "ui/lists/QuorPreviewThread.h"

int main(int argc, char** argv) {
    RegisterFoundationModules();
    RegisterCompanyModelModule();
    RegisterNetworkFilesModule();
    RegisterPathesModule();
    RegisterLanguageTrModule();
    RegisterLanguageFilesModule();
    RegisterFkXmlModule();
    RegisterCadSettingsHooksModule();
    RegisterElevationModules();
    RegisterPolyToolModule();
    RegisterMasterDataModules();
    RegisterCadPaintModule();
    RegisterModule({QStringLiteral("Version"), quorverStart, {}, {}, 0});
    RegisterModule({QStringLiteral("TranslationResources"),
                    [] { TranslationResources().SetLanguage(kLanguageEnglish); },
                    {},
                    {},
                    0});
    StartModules();
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    TOGLDummyStubFactory::InitializeDIContainer();
    uint8_t language = kLanguageEnglish;
    {
        TApplication application(argc, argv);
        application.Initialize();
        // The UI library's module start.
        WinBasicsStart();
        DialogsStart();
        FatalErrStart();
        InitMouse();
        WinEditsStart();
        StatusStart();
        HubStart();
        InstallArticleDrawingLoader();
        InstallTreeListArticleFinder();
        bool confirmed;
        {
            auto dialog = std::make_unique<TfmSelectProgramLanguage>(Application);
            ScheduleScreenshot(dialog.get(), QStringLiteral("language-dialog"),
                               [d = dialog.get()] { d->btnOk->Click(); });
            confirmed = dialog->execute(language);
            if (confirmed) {
                TranslationResources().SetLanguage(language);
                // The framework's forms follow the chosen language too (and mirror when it is
                // written right to left).
                ProgramLanguage = language == kLanguageGerman   ? lg_Deutsch
                                  : language == kLanguageFrench ? lg_Franzoesisch
                                                                : lg_Englisch;
                auto* mainForm = new TfmMain(&application);
                application.SetMainForm(mainForm);
                ScheduleWorkbenchScreenshots(mainForm);
            }
        }
        if (confirmed) application.Run();
        RemoveTreeListArticleFinder();
        RemoveArticleDrawingLoader();
        HubEnd();
    }
    // A preview still reading a drawing when its panel went may read the article file: it ends
    // before the modules do.
    TQUORPreviewThread::WaitForLeftThreads(TQUORPreviewThread::kEndWaitMs);
    FinalizeModules();
    return 0;
}
