/*
 * Saves and restores the layout of a tree list view in an XML document: column widths, order,
 * visibility, sorting and the expanded state of items. The data lies under the document node in an
 * element named after the control's owner, then one named after the control, and the save and read
 * entry points both find it through the same lookup. Saving creates missing elements, while
 * reading does not and leaves the view as it is when there is no stored layout. Columns and items
 * are read by separate calls, because item states are matched by ID and so apply only to items
 * already in the view.
 */
#include "ui/lists/TreeListLayout.h"

#include <QHash>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Screen.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/xml/XmlValueText.h"
#include "ui/lists/TreeListColumns.h"
#include "ui/lists/TreeListItems.h"
#include "ui/lists/TreeListviewBase.h"

namespace {

// These names are the stored format. Changing one makes layouts already saved under the old name
// unreadable, and the readers then fall back to their defaults without an error.
const QString kTreeSortColumn = QStringLiteral("SORTCOLUMN");
const QString kSortDown = QStringLiteral("SORTDOWN");
const QString kTreeColumns = QStringLiteral("COLUMNS");
const QString kTreeCount = QStringLiteral("COUNT");
const QString kTreeDpi = QStringLiteral("DPI");
const QString kTreeWidth = QStringLiteral("WIDTH");
const QString kSortIndex = QStringLiteral("SORTINDEX");
const QString kVisible = QStringLiteral("VISIBLE");
const QString kTreeItems = QStringLiteral("Items");
const QString kItem = QStringLiteral("ITEM");
const QString kId = QStringLiteral("ID");
const QString kExpanded = QStringLiteral("EXPANDED");

// The fallback of 96 keeps a zero out of the stored DPI and out of the width scaling.
int Ppi() { return ScreenPixelsPerInch() > 0 ? ScreenPixelsPerInch() : 96; }

// Pairs BeginUpdate with EndUpdate by scope, so the view is released on early returns and when an
// exception passes through.
struct TUpdate {
    TTreeListviewBase* view;
    explicit TUpdate(TTreeListviewBase* v) : view(v) { view->BeginUpdate(); }
    ~TUpdate() { view->EndUpdate(); }
};

}  // namespace

// Replaces control characters and "&" by "&", the decimal code and ";", so "a&b" becomes "a&38;b"
// and a tab becomes "&9;". Escaping "&" itself is what keeps the result reversible.
QString EscapeLayoutID(const QString& id) {
    QString out;
    out.reserve(id.size());
    for (QChar c : id) {
        if (c.unicode() <= 31 || c == QLatin1Char('&'))
            out += QLatin1Char('&') + QString::number(c.unicode()) + QLatin1Char(';');
        else
            out += c;
    }
    return out;
}

// Reverses EscapeLayoutID. Only codes that function can produce, 0 to 31 and 38, are decoded:
// "a&38;b" gives "a&b", while "&65;" stays as it is.
QString UnescapeLayoutID(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
            continue;
        }
        // Stops after three digits at most, leaving j on the character that has to be the ";".
        qsizetype j = i + 1;
        while (j < n && text[j].isDigit() && j - i <= 3) ++j;
        if (j >= n) break;  // cut off by the end: dropped
        const QStringView digits = QStringView(text).mid(i + 1, j - i - 1);
        const int code = digits.isEmpty() ? -1 : digits.toInt();
        if (text[j] == QLatin1Char(';') && (code >= 0 && (code <= 31 || code == 38))) {
            out += QChar(code);
            // Continues behind the ";". A decoded "&" is therefore not read again as the start of
            // another sequence.
            i = j;
        } else {
            out += text[i];  // no sequence of ours: kept as it stands
        }
    }
    return out;
}

namespace {
// An XML element name of the plain kind the layout writes: a letter or "_", then letters, digits,
// "_", "-" and ".".
bool IsLayoutElementName(const QString& name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == QLatin1Char('_'))) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
              c == QLatin1Char('.')))
            return false;
    return true;
}
}  // namespace

// Finds the element root/owner/control, or returns null if a name is empty or unusable. Callers
// need to test only for null, since standard exceptions from the element access are logged here
// and not passed on.
TQuorXMLNode* ControlLayoutElement(TControl* control, TQuorXMLNode* root, bool create) {
    if (!control || !root || control->Name().isEmpty()) return nullptr;
    TComponent* owner = control->Owner();
    // Without an owner, the control of the top-level window stands in, unless the control is that
    // window itself.
    if (!owner)
        if (QWidget* w = control->Widget()->window(); w && w != control->Widget())
            owner = ControlOf(w);
    if (!owner || owner->Name().isEmpty()) return nullptr;
    // Both names become tag names, so one with a space, for example, is refused before the
    // document is touched.
    if (!IsLayoutElementName(owner->Name()) || !IsLayoutElementName(control->Name())) {
        SendLogLine(QStringLiteral("Listen-Layout \"%1/%2\": kein gültiger Elementname")
                        .arg(owner->Name(), control->Name()),
                    1);
        return nullptr;
    }
    try {
        if (!create) {
            TQuorXMLNode* o = root->GetElementByTagName(owner->Name());
            return o ? o->GetElementByTagName(control->Name()) : nullptr;
        }
        return root->GetElementByTagNameorCreate(owner->Name())
            ->GetElementByTagNameorCreate(control->Name());
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("Listen-Layout \"%1/%2\" nicht gespeichert: %3")
                        .arg(owner->Name(), control->Name(), ExceptionMessage(e)),
                    1);
        return nullptr;
    }
}

TQuorXMLNode* TreeListLayoutElement(TTreeListviewBase* view, TQuorXMLNode* root, bool create) {
    return ControlLayoutElement(view, root, create);
}

// Writes columns and sorting first, then merges the item states with those already stored. It may
// throw; SettingsSaveToXML catches that for its callers.
void SettingsSaveToXMLNode(TTreeListviewBase* view, TQuorXMLNode* node, bool saveItems) {
    if (!view || !node) return;
    TTreeListColumns* columns = view->Columns();
    TQuorXMLNode* cols = node->GetElementByTagNameorCreate(kTreeColumns);
    cols->SetIntAttribute(kTreeCount, columns->Count());
    const int ppi = Ppi();
    // The widths are in pixels of this resolution, and the reader needs it to scale them.
    cols->SetIntAttribute(kTreeDpi, ppi);
    for (int i = 0; i < columns->Count(); ++i) {
        TTreeListColumn* c = columns->GetItem(i);
        TQuorXMLNode* e = cols->GetElementByTagNameorCreate(QStringLiteral("COLUMN%1").arg(i));
        e->SetIntAttribute(kTreeWidth, c->Width());
        e->SetIntAttribute(kSortIndex, c->SortIndex());
        e->SetBoolAttribute(kVisible, c->Visible());
    }
    node->SetIntAttribute(kTreeSortColumn, view->SortColumn());
    node->SetBoolAttribute(kSortDown, !view->SortUp());
    if (!saveItems) return;
    QStringList ids;
    view->Items()->GetItemIDs(&ids);
    // An empty list keeps the item states stored earlier instead of wiping them.
    if (ids.isEmpty()) return;
    // The stored states in their order, newest last; this save's IDs become the newest.
    struct TState {
        QString id;
        bool collapsed;
    };
    std::vector<TState> states;
    QHash<QString, size_t> index;
    if (TQuorXMLNode* items = node->GetElementByTagName(kTreeItems)) {
        for (int i = 0; i < items->ChildCount(); ++i) {
            TQuorXMLNode* child = items->GetChild(i);
            if (!child || child->TagName() != kItem) continue;
            QString id;
            // Stored IDs are compared in escaped form. Of duplicates, the first one counts.
            if (!child->GetAttributeExact(kId, id) || index.contains(id)) continue;
            bool expanded = true;
            ReadLayoutBool(child, kExpanded, expanded);
            index.insert(id, states.size());
            states.push_back({id, !expanded});
        }
    }
    // Marks entries instead of erasing them, because index holds positions in states that erasing
    // would shift.
    std::vector<bool> dropped(states.size(), false);
    std::vector<TState> current;
    current.reserve(ids.size());
    for (const QString& id : ids) {
        const TTreeListItemBase* item = view->Items()->GetItemByID(id);
        const QString escaped = EscapeLayoutID(id);
        if (auto it = index.find(escaped); it != index.end()) dropped[it.value()] = true;
        current.push_back({escaped, item && !item->Expanded()});
    }
    std::vector<TState> kept;
    for (size_t i = 0; i < states.size(); ++i)
        if (!dropped[i]) kept.push_back(states[i]);
    // With A, B, C stored and B, D in the view, the result is A, C, B, D. Items not in the view
    // thus keep their state.
    kept.insert(kept.end(), current.begin(), current.end());
    // The limit cuts from the front, so the states not saved for the longest time go first. With a
    // limit of 3, A, C, B, D would become C, B, D.
    if (kept.size() > size_t(kMaxStoredItemStates))
        kept.erase(kept.begin(), kept.end() - kMaxStoredItemStates);
    TQuorXMLNode* items = node->GetElementByTagNameorCreate(kTreeItems);
    items->RemoveChildren();
    for (const TState& s : kept) {
        TQuorXMLNode* e = items->AppendChild(kItem);
        e->SetTextAttribute(kId, s.id);
        // Only collapsed items get the attribute; a missing one reads as expanded.
        if (s.collapsed) e->SetBoolAttribute(kExpanded, false);
    }
}

void SettingsReadColumnsFromXMLNode(TTreeListviewBase* view, TQuorXMLNode* node) {
    if (!view || !node) return;
    TQuorXMLNode* cols = node->GetElementByTagName(kTreeColumns);
    TTreeListColumns* columns = view->Columns();
    int count = -1;
    // COLUMNn elements are matched by position alone, so with a different column count nothing is
    // restored, sorting included.
    if (!cols || !ReadLayoutInt(cols, kTreeCount, count) || count != columns->Count()) return;
    TUpdate update(view);
    int storedDpi = 0;
    const bool haveDpi = ReadLayoutInt(cols, kTreeDpi, storedDpi) && storedDpi > 0;
    const int desktop = Screen ? Screen->Width() : 0;
    for (int i = 0; i < columns->Count(); ++i) {
        TTreeListColumn* c = columns->GetItem(i);
        TQuorXMLNode* e = cols->GetElementByTagName(QStringLiteral("COLUMN%1").arg(i));
        if (!e) continue;
        int w = 0;
        // The limit applies to the stored width before scaling: on a desktop 1920 wide, values
        // from 7680 up are ignored. A width of 100 saved at 96 DPI becomes 150 at 144 DPI.
        if (c->Sizeable && ReadLayoutInt(e, kTreeWidth, w) && w >= 0 &&
            (desktop <= 0 || w < 4 * desktop))
            c->SetWidth(haveDpi ? MulDiv(w, Ppi(), storedDpi) : w);
        // Without a readable value the column gets its own position as sort index.
        int sortIndex = i;
        ReadLayoutInt(e, kSortIndex, sortIndex);
        c->SetSortIndex(sortIndex);
        // Unless all three conditions hold, the column keeps its present visibility whatever was
        // stored.
        if (view->ShowColumnHeaders() && view->ShowPopupColumnVisibility() && c->ShowInMenu) {
            bool visible = true;
            ReadLayoutBool(e, kVisible, visible);
            c->SetVisible(visible);
        }
    }
    if (view->ColumnClick() && view->SortOnColumnClick()) {
        int sortColumn = 0;
        ReadLayoutInt(node, kTreeSortColumn, sortColumn);
        // A column index beyond the last one becomes -1, and for negative values the direction is
        // left alone. A missing attribute selects column 0.
        if (sortColumn >= columns->Count()) sortColumn = -1;
        view->SetSortColumn(sortColumn);
        if (sortColumn >= 0) {
            bool down = false;
            ReadLayoutBool(node, kSortDown, down);
            // The document stores "down" while the view holds "up", hence the negation here and in
            // the save.
            view->SetSortUp(!down);
        }
    }
}

// Applies the stored states to items found by their unescaped ID and skips IDs the view doesn't
// contain. Call it after the view has been filled.
void SettingsReadItemsFromXMLNode(TTreeListviewBase* view, TQuorXMLNode* node) {
    TQuorXMLNode* items = node ? node->GetElementByTagName(kTreeItems) : nullptr;
    if (!view || !items) return;
    TUpdate update(view);
    for (int i = 0; i < items->ChildCount(); ++i) {
        TQuorXMLNode* child = items->GetChild(i);
        // Compares just the first four characters, so numbered tags such as "ITEM7" are accepted
        // too.
        if (!child || child->TagName().leftJustified(4, QLatin1Char(' '), true) != kItem) continue;
        QString id;
        if (!child->GetAttributeExact(kId, id)) continue;
        TTreeListItemBase* item = view->Items()->GetItemByID(UnescapeLayoutID(id));
        if (!item) continue;
        bool expanded = true;
        ReadLayoutBool(child, kExpanded, expanded);
        item->SetExpanded(expanded);
    }
}

// Layouts are saved from destructors: a document that cannot be had is logged, never thrown.
TQuorXMLNode* AutosaveLayoutRoot(TAutosaveXml* xml) {
    try {
        // A null argument means the shared autosave document.
        if (!xml) xml = GetAutosaveXml();
        return xml ? xml->DocumentNode() : nullptr;
    } catch (const std::exception& e) {
        SendLogLine(
            QStringLiteral("Listen-Layout: kein Autosave-Dokument: %1").arg(ExceptionMessage(e)),
            1);
        return nullptr;
    }
}

void SettingsSaveToXML(TTreeListviewBase* view, TAutosaveXml* xml, bool saveItems) {
    // Also finding the document may fail (no settings yet); a view's destructor saves here.
    try {
        TQuorXMLNode* node = TreeListLayoutElement(view, AutosaveLayoutRoot(xml), true);
        if (!node) return;
        // Declared inside the try block, so EndUpdate has already run when the handler logs.
        TUpdate update(view);
        SettingsSaveToXMLNode(view, node, saveItems);
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("Listen-Layout \"%1\" nicht gespeichert: %2")
                        .arg(view->Name(), ExceptionMessage(e)),
                    1);
    }
}

// Passes false for create, so reading adds no elements to the document. A null from either lookup
// ends in the null check of the node function.
void SettingsReadColumnsFromXML(TTreeListviewBase* view, TAutosaveXml* xml) {
    SettingsReadColumnsFromXMLNode(view,
                                   TreeListLayoutElement(view, AutosaveLayoutRoot(xml), false));
}

void SettingsReadItemsFromXML(TTreeListviewBase* view, TAutosaveXml* xml) {
    SettingsReadItemsFromXMLNode(view, TreeListLayoutElement(view, AutosaveLayoutRoot(xml), false));
}

// Changes value only on success, which lets callers preset a default and ignore the result.
// Surrounding blanks are accepted; "12px" or a number too large for int fails.
bool ReadLayoutInt(TQuorXMLNode* node, const QString& name, int& value) {
    QString text;
    if (!node || !node->GetAttributeExact(name, text)) return false;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

// Returns false and leaves value alone when the node or the attribute is missing, so the caller's
// preset holds.
bool ReadLayoutBool(TQuorXMLNode* node, const QString& name, bool& value) {
    QString text;
    return node && node->GetAttributeExact(name, text) &&
           xmltext::TryReadBool(text.trimmed(), value);
}
