#pragma once
// ItemEditDialog: the dialog the list view and the framework tree list view generate to edit
// or insert one item by themselves: one editor per column, either laid over the item's row
// (the in-list form, with square OK and cancel glyph buttons) or stacked with their column
// captions in a separate dialog window ("Hinzufügen..." / "Bearbeiten..."), optionally
// editing the item's KeyInfo or Info block through the dialog form's record cycle and
// prefilled from the last accepted record. Only default edits made here are written back
// into the item's texts; editors that a handler or an event supplied are the caller's.
//
// The lists describe the item and their columns in a TItemEditRequest and apply the
// TItemEditResult; the form itself exists only while RunItemEditDialog runs.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/rtl/Guid.h"
#include "platform/vcl/Classes.h"
#include "ui/forms/winbasics.h"
#include "ui/lists/TreeListTypes.h"

class TComponent;
class TControl;
class TQUORBaseListItem;
class TQuorCustomFormWrapper;
class TQuorPanel;
class TQuorSizedDialogForm;
class QWidget;

enum class TQuorAutoEditDlgType { Auto, Extern, InList };
enum tQuorDialogEditInfo { eiKeyinfo, eiInfo };

// What a column's editor does in the list view's dialog and in its cells.
class IColumnEditHandler {
public:
    virtual ~IColumnEditHandler() = default;
    // The raw cell text of its column becomes the displayed text.
    virtual void GetDisplayText(TQUORBaseListItem* item, QString& text) = 0;
    // The editor of its column in the dialog, or none for no editor.
    virtual TControl* CreateEditControl(TQuorSizedDialogForm* dialog) = 0;
    // Moves its part of the record between record and editor; may refuse (result false).
    virtual void UpdateValues(tUpdateDir dir, TQUORBaseListItem* item, bool& result,
                              std::span<std::byte> e) = 0;
    // The dialog was closed.
    virtual void EditFinished() = 0;
};
using IColumnEditHandlerPtr = std::shared_ptr<IColumnEditHandler>;

// Offered by handlers that prepare their column once.
class IColumnInitialize {
public:
    static constexpr TGUID IID{
        0xA9429E90, 0x7D4A, 0x43C0, {0xBD, 0xC4, 0x74, 0x6E, 0x1B, 0x58, 0x3C, 0x81}};
    virtual ~IColumnInitialize() = default;
    virtual void InitializeColumn(int column) = 0;
};

// The scroll box of the generated dialog; in the in-list form it knows the list it covers.
class TQuorWinDialogScrollbox;

// One column as the dialog sees it, in display order.
struct TItemEditColumn {
    QString Caption;
    int Width = 0;
    TAlignment Alignment = taLeftJustify;
    bool Visible = true;
    // The item's text in this column.
    QString Text;
    // The column's edit handler (list view only).
    IColumnEditHandlerPtr Handler;
};

// The two lists lay the dialog out alike; these are where they differ.
enum class TItemEditFlavour { ListView, TreeList };

struct TItemEditRequest {
    TItemEditFlavour Flavour = TItemEditFlavour::ListView;
    QWidget* List = nullptr;
    TQUORBaseListItem* Item = nullptr;  // list view only (the handlers' argument)
    bool Insert = false;
    TQuorAutoEditDlgType Kind = TQuorAutoEditDlgType::Auto;
    std::vector<TItemEditColumn> Columns;
    // The top-left corner of the item's row in the list's coordinates, and the width rows
    // have there.
    QPoint RowTopLeft;
    int ClientWidth = 0;
    // Column 0 of a list with check boxes: where its text begins in the row.
    bool Checkboxes = false;
    int RowTextLeft = 0;
    bool EditDlgVertical = false;
    bool IsAutoeditControlSizeLimited = false;
    // The record the dialog edits (empty: none).
    std::vector<std::byte> Record;
    // With FromLast: the values a new record starts from (empty: none).
    bool FromLast = false;
    std::vector<std::byte> LastValues;
    std::function<void(const void* source, void* dest)> CloneRecord;

    // The caller's events, in the order the dialog raises them.
    std::function<void(int column, TQuorSizedDialogForm*, TQuorCustomFormWrapper*, const QRect&,
                       bool& dontCreate, TComponent*& comp)>
        OnCreateComponent;
    std::function<void(int column, TQuorSizedDialogForm*, TQuorCustomFormWrapper*, const QRect&,
                       bool& dontEdit, TControl*& edit)>
        OnCreateEdits;
    std::function<bool(int column, int& width)> OnAdjustEditWidth;
    std::function<void(int column, QString& caption)> OnRenameEdits;
    std::function<void(TQuorSizedDialogForm*, TQuorPanel*, int clientLeft, int clientTop,
                       int clientRight, TQuorCustomFormWrapper*)>
        OnCreateDialog;
    std::function<void(tUpdateDir, std::span<std::byte> e, bool& result)> OnUpdateValues;
    // The form while it exists (null when it is gone): AbortEditDlg ends it.
    std::function<void(TQuorSizedDialogForm*)> OnForm;
};

struct TItemEditResult {
    bool Confirmed = false;
    bool Extern = false;
    // The texts of the default edits, by column.
    std::vector<std::pair<int, QString>> Texts;
    std::vector<std::byte> Record;
};

// With FromLast, the values a new record starts from: the record stored for the form and
// control when storing is on, else the one the list kept in memory (when its size fits).
void TakeLastValues(TItemEditRequest& request, const QString& formName, const QString& controlName,
                    bool storeLast, const QByteArray& kept, int recSize);

// With FromLast, keeps an accepted record for the next dialog: stored for the form and control
// when storing is on, else in the list's own memory.
void KeepLastValues(const QString& formName, const QString& controlName, bool storeLast,
                    QByteArray& kept, const std::vector<std::byte>& record);

// Which kind of dialog the request gets: true for the separate window.
bool ItemEditDialogIsExtern(const TItemEditRequest& request, int clientWidth);

TItemEditResult RunItemEditDialog(TItemEditRequest& request);
