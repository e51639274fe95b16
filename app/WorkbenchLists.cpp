#include "app/WorkbenchLists.h"

#include <QLocale>

#include "app/WorkbenchTexts.h"
#include "ui/lists/TreeListColumns.h"
#include "ui/lists/TreeListItems.h"

namespace {
QString Money(double v) { return QLocale().toString(v, 'f', 2); }
QString Amount(double v) { return v == 0 ? QString() : QLocale().toString(v, 'f', 3); }
}  // namespace

TWbArticleList::TWbArticleList(TComponent* owner, TWorkbenchData& data)
    : TQuorTreeListviewBase(owner), fData(data) {
    SetName(QStringLiteral("lvArticles"));
    const int widths[wbcArticleColumnCount] = {110, 220, 110, 50, 70, 70, 120, 80};
    for (int c = 0; c < wbcArticleColumnCount; ++c) AddColumn(WbText(wbColNumber + c), widths[c]);
    SetDontChange(true);
}

void TWbArticleList::SetRecords(std::vector<int32_t> records) {
    fShown = std::move(records);
    Fill();
}

void TWbArticleList::Fill() {
    BeginUpdate();
    Items()->Clear();
    for (int32_t r : fShown) {
        TTreeListItemBase* it = Items()->Add(QString());
        it->SetTag(r);
        if (auto a = fData.Article(r)) {
            it->SetCaption(a->number);
            it->SetColText(wbcDescription, a->description);
            it->SetColText(wbcPartKind, PartKindText(a->partKind));
            it->SetColText(wbcUnit, a->unit);
            it->SetColText(wbcPrice, Money(a->price));
            it->SetColText(wbcWeight, Amount(a->weight));
            it->SetColText(wbcOrderNumber, a->orderNumber);
            it->SetColText(wbcStatus, a->status);
        }
    }
    EndUpdate();
}

int32_t TWbArticleList::SelectedRecord() const {
    TTreeListItemBase* s = Selected();
    return s ? int32_t(s->Tag()) : 0;
}

bool TWbArticleList::SelectRecord(int32_t record) {
    TTreeListItemBase* it = FindTag(record);
    if (!it) return false;
    SetSelected(it);
    it->MakeVisible(false);
    return true;
}

void TWbArticleList::DoChangeSelection() {
    TQuorTreeListviewBase::DoChangeSelection();
    if (OnChosen) OnChosen();
}

TWbColourList::TWbColourList(TComponent* owner) : TQuorTreeListviewBase(owner) {
    SetName(QStringLiteral("lvColours"));
    AddColumn(WbText(wbColColour), 220);
    AddColumn(WbText(wbColPrice), 80);
    AddColumn(WbText(wbColBarLength), 80);
    SetDontChange(true);
}

void TWbColourList::SetColours(const std::vector<TWbColour>& colours) {
    BeginUpdate();
    Items()->Clear();
    for (const TWbColour& c : colours) {
        TTreeListItemBase* it = Items()->Add(c.text);
        it->SetColText(1, Money(c.price));
        it->SetColText(2, Amount(c.barLength));
    }
    EndUpdate();
}

int TWbColourList::RowCount() { return Items()->Count(); }

QString TWbColourList::RowText(int row, int column) {
    TTreeListItemBase* it = Items()->GetItem(row);
    return it ? it->GetColText(column) : QString();
}
