// The program's main block: modules, settings service, language choice, main window.

#include <memory>

#include "app/ArticleDrawings.h"
#include "app/ArticleInfo.h"
#include "app/ProgramEnd.h"
#include "app/Screenshots.h"
#include "app/TranslationResources.h"
#include "app/fmMain.h"
#include "app/fmSelectProgramLanguage.h"
#include "cad/model/CAD.Definitions.h"
#include "cad/model/CadSettingsHooks.h"
#include "cad/model/PolyTool.h"
#include "cad/paint/CadPaintModule.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/PATHES.h"
#include "foundation/quorver.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/core/CompanyBehaviour.h"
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
    TQXCompanyBehaviour::InitializeDIContainer();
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
        // The choice is the shell texts' language; the framework keeps German.
        const bool confirmed =
            ChooseProgramLanguage(Application, language, [](TfmSelectProgramLanguage* dialog) {
                ScheduleScreenshot(dialog, QStringLiteral("language-dialog"),
                                   [dialog] { dialog->btnOk->Click(); });
            });
        if (confirmed) {
            // The choice is answered by the window's frame at once; the master data follows.
            TfmMain::DataAfterFirstPaint = true;
            auto* mainForm = new TfmMain(&application);
            application.SetMainForm(mainForm);
            ScheduleWorkbenchScreenshots(mainForm);
            application.Run();
            // The closed window stopped its preview: it is done reading before the
            // application's threads and windows go, or the process ends here.
            JoinThreadsOrEnd(TQUORPreviewThread::kEndWaitMs);
        }
        RemoveTreeListArticleFinder();
        RemoveArticleDrawingLoader();
        HubEnd();
    }
    // A preview stopped as its window went may still read the article file: it is joined before
    // the modules end, or the process ends here.
    JoinThreadsOrEnd(TQUORPreviewThread::kEndWaitMs);
    FinalizeModules();
    return 0;
}
