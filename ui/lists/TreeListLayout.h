#pragma once
// TreeListLayout: where a tree list view keeps its column layout, sort state and collapsed
// items in the autosave document: "<owner>/<control>" with SORTCOLUMN, SORTDOWN, COLUMNS
// (COUNT, DPI, COLUMN<i> WIDTH, SORTINDEX, VISIBLE) and Items/ITEM (ID, EXPANDED). Widths are
// stored in the pixels of the screen named by DPI and read for the screen in use (a layout
// without DPI counts as written on this screen); the item states of IDs that no longer exist
// are kept, the newest 2,000 per control.

#include <QString>

class TAutosaveXml;
class TControl;
class TQuorXMLNode;
class TTreeListviewBase;

// Codes 0..31 and "&" as "&<code>;"; everything else as it is.
QString EscapeLayoutID(const QString& id);
// Back from EscapeLayoutID: only the codes it writes are decoded, other "&" sequences stay as
// they are; a sequence cut off by the end of the text is dropped.
QString UnescapeLayoutID(const QString& text);

// How many item states a control keeps.
constexpr int kMaxStoredItemStates = 2000;

// A layout attribute as a number or a Boolean; false, and the value as it was, when the
// attribute is missing or unreadable.
bool ReadLayoutInt(TQuorXMLNode* node, const QString& name, int& value);
bool ReadLayoutBool(TQuorXMLNode* node, const QString& name, bool& value);

// The document element of the autosave document (the program's when xml is none); none, and
// logged, when the document cannot be had (layouts are saved from destructors).
TQuorXMLNode* AutosaveLayoutRoot(TAutosaveXml* xml);

// The element "<form>/<control>" below root for any control: the owner's name (the parent
// form's without an owner), then the control's; none when a name is missing or is no XML element
// name (that is logged).
TQuorXMLNode* ControlLayoutElement(TControl* control, TQuorXMLNode* root, bool create);

// The control's element below root (the owner's, or the parent form's, element and then the
// control's); none when a name is missing or is no XML element name (that is logged).
TQuorXMLNode* TreeListLayoutElement(TTreeListviewBase* view, TQuorXMLNode* root, bool create);

void SettingsSaveToXMLNode(TTreeListviewBase* view, TQuorXMLNode* node, bool saveItems);
void SettingsReadColumnsFromXMLNode(TTreeListviewBase* view, TQuorXMLNode* node);
void SettingsReadItemsFromXMLNode(TTreeListviewBase* view, TQuorXMLNode* node);

// On the autosave document (the program's when xml is none).
void SettingsSaveToXML(TTreeListviewBase* view, TAutosaveXml* xml, bool saveItems);
void SettingsReadColumnsFromXML(TTreeListviewBase* view, TAutosaveXml* xml);
void SettingsReadItemsFromXML(TTreeListviewBase* view, TAutosaveXml* xml);
