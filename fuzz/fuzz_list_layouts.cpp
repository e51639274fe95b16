// Arbitrary autosave documents read by a form's panel, a tree list and a list view: nothing
// crashes and every size read back stays within its bounds.
// karvell-libs: ui_lists ui_forms storage_settings storage_xml storage_files platform_vcl
// platform_win foundation foundation_text platform_rtl
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "platform/vcl/Forms.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/QuorPanel.h"
#include "ui/lists/QUORBaseListView.h"
#include "ui/lists/TreeListLayout.h"
#include "ui/lists/TreeListviewBase.h"

// The application and the temporary folder are static and serve every input. The autosave
// document, the form and its controls are built anew for each one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_list_layouts";
    static char* argv[] = {name, nullptr};
    // Must come before the QApplication, which picks its platform plugin while it is constructed;
    // offscreen lets it run without a display. QApplication also keeps references to argc and
    // argv, hence their static storage.
    static const bool platform = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    (void)platform;
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("AUTOSAVE.XML"));
    {
        QFile f(file);
        // WriteOnly truncates, so a short input leaves no tail of a longer one before it.
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QDir().mkpath(dir.filePath(QStringLiteral("local")));
    // A file left in the local folder by an earlier input must not mix with this one, or a result
    // would depend on the order of inputs.
    QFile::remove(dir.filePath(QStringLiteral("local/AUTOSAVE.XML")));
    // std::abort throws nothing, so the handler below cannot swallow a failed bounds check.
    try {
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(file, dir.filePath(QStringLiteral("local"))));
        // Being local to the try block, the form is destroyed, even after an exception, before the
        // document is withdrawn at the end.
        TForm form(nullptr);
        form.SetName(QStringLiteral("fmList"));
        form.SetBounds(0, 0, 600, 400);
        auto* panel = new TQuorPanel(&form);
        panel->SetParent(&form);
        panel->SetName(QStringLiteral("pnlInfo"));
        panel->SetBounds(0, 0, 200, 100);
        panel->AutoLoad(true, true);
        if (panel->Width() < 0 || panel->Height() < 0) std::abort();

        auto* tree = new TTreeListviewBase(&form);
        tree->SetName(QStringLiteral("tvDemo"));
        for (int i = 0; i < 3; ++i) tree->AddColumn(QStringLiteral("C%1").arg(i), 80);
        SettingsReadColumnsFromXML(tree, nullptr);
        SettingsReadItemsFromXML(tree, nullptr);

        auto* view = new TQUORListView(&form, &form);
        view->SetName(QStringLiteral("lvDemo"));
        view->SetAutoSave(false);
        view->SetSortColumnClick(true);
        for (int i = 0; i < 4; ++i) view->AddColumn(QStringLiteral("C%1").arg(i), 80);
        view->Items()->Add()->SetText(QStringLiteral("x"));
        view->DoAutoLoad();
        // Widths from -2 to 1048576 pass, both ends included.
        for (int i = 0; i < view->ColumnCount(); ++i)
            if (view->ColumnGetWidth(i) < -2 || view->ColumnGetWidth(i) > 1 << 20) std::abort();
        // With four columns the accepted range is -1 to 3.
        if (view->SortColumn() < -1 || view->SortColumn() >= view->ColumnCount()) std::abort();
    } catch (const std::exception&) {
        // A broken document is an error, never a crash.
    }
    SetAutosaveDocument(nullptr);
    return 0;
}
