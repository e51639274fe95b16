/*
 * Keeps the companies with their users and forbidden suppliers, moves one company to and from an
 * XML element, and answers role questions from one process-wide state. That state owns the company
 * list, while the current and the acting company are plain pointers that must be cleared before
 * their companies are freed. Role answers build on each other: isMultiCompany needs the switch and
 * a current company, isMultiCompanyAdmin looks at the acting company first, and the dealer
 * questions combine these. ClassCreate comes first, then the list is filled and the switch,
 * companies and type are set.
 */
#include "storage/xml/multicompany.types.h"

#include "foundation/Basics.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/winlog.h"
#include "storage/xml/quorxmlneu.h"

// The returned pointer stays valid while more users are added, because the vector moves the owning
// pointers and not the users; Clear ends it. Equal names are accepted, and IndexByName then finds
// the first.
TCompanyUser* TCompanyUsers::Add(const QString& name) {
    fItems.push_back(std::make_unique<TCompanyUser>(name));
    return fItems.back().get();
}

int TCompanyUsers::IndexByName(const QString& name) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->Name().compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// A null pointer stands for "no list yet". The const methods test for it instead of calling this
// accessor, so asking or saving does not create a list.
TStringList& TCompany::ForbiddenSuppliers() {
    if (!fForbiddenSupplierList) fForbiddenSupplierList = std::make_unique<TStringList>();
    return *fForbiddenSupplierList;
}

TCompanyUsers& TCompany::Users() {
    if (!fUserList) fUserList = std::make_unique<TCompanyUsers>();
    return *fUserList;
}

bool TCompany::isSupplierAllowed(const TShortString& key) const {
    if (fIsAdminCompany || !fForbiddenSupplierList) return true;
    // The key is cut to three characters, but a list entry is compared whole: "ABCDE" becomes
    // "ABC" and meets the entry "abc", while the entry "XY" blocks "XY" and not "XYZ". The min
    // keeps first() within a key shorter than three.
    const QString prefix =
        StoredShortStringToText(key.View().first(std::min<qsizetype>(key.View().size(), 3)));
    for (int i = 0; i < fForbiddenSupplierList->Count(); ++i)
        if ((*fForbiddenSupplierList)[i].compare(prefix, Qt::CaseInsensitive) == 0) return false;
    return true;
}

bool TCompany::hasUser(const QString& userName) const {
    return fUserList && fUserList->IndexByName(userName) >= 0;
}

// Missing number, profile and flag attributes set their defaults instead of keeping the old value,
// so the number becomes 0, not the -1 of a new company. The two lists behave differently: each is
// replaced if its element exists and otherwise stays as it was.
void TCompany::LoadFromXml(TQuorXMLNode* node) {
    if (node == nullptr) return;
    fNumber = node->GetIntAttributeDef(QStringLiteral("number"), 0);
    fName = node->GetTextAttribute(QStringLiteral("name"));
    fProfile = node->GetIntAttributeDef(QStringLiteral("profile"), 0);
    fIsDealer = node->GetBoolAttributeDef(QStringLiteral("dealer"), false);
    fOwnGlasses = node->GetBoolAttributeDef(QStringLiteral("ownglass"), false);
    fOwnLabourHours = node->GetBoolAttributeDef(QStringLiteral("ownlabourhours"), true);
    fOwnServorg = node->GetBoolAttributeDef(QStringLiteral("ownsystempreferences"), true);
    fOwnKalkdat = node->GetBoolAttributeDef(QStringLiteral("owncalculation"), true);
    fOwnPositionLibrary = node->GetBoolAttributeDef(QStringLiteral("ownpositionlibrary"), true);
    fIsAdminCompany = node->GetBoolAttributeDef(QStringLiteral("admin"), false);
    if (TQuorXMLNode* users = node->GetElementByTagName(QStringLiteral("users"))) {
        // Users() also creates the list, which the loop below relies on when it uses fUserList
        // directly. An empty users element thus leaves an empty list.
        Users().Clear();
        ITQuorXMLNodeList list = users->GetElements(QStringLiteral("user"));
        for (int i = 0; i < list->Count(); ++i)
            fUserList->Add(list->Items(i)->GetTextAttribute(QStringLiteral("name")));
    }
    if (TQuorXMLNode* forbidden = node->GetElementByTagName(QStringLiteral("forbiddensuppliers"))) {
        ForbiddenSuppliers().Clear();
        ITQuorXMLNodeList list = forbidden->GetElements(QStringLiteral("supplier"));
        for (int i = 0; i < list->Count(); ++i)
            fForbiddenSupplierList->Add(list->Items(i)->GetTextAttribute(QStringLiteral("name")));
    }
}

void TCompany::SaveToXml(TQuorXMLNode* node) const {
    if (node == nullptr) return;
    node->SetIntAttribute(QStringLiteral("number"), fNumber);
    node->SetTextAttribute(QStringLiteral("name"), fName);
    node->SetIntAttribute(QStringLiteral("profile"), fProfile);
    node->SetBoolAttribute(QStringLiteral("dealer"), fIsDealer);
    node->SetBoolAttribute(QStringLiteral("ownglass"), fOwnGlasses);
    node->SetBoolAttribute(QStringLiteral("ownlabourhours"), fOwnLabourHours);
    node->SetBoolAttribute(QStringLiteral("ownsystempreferences"), fOwnServorg);
    node->SetBoolAttribute(QStringLiteral("owncalculation"), fOwnKalkdat);
    node->SetBoolAttribute(QStringLiteral("ownpositionlibrary"), fOwnPositionLibrary);
    if (fIsAdminCompany) node->SetBoolAttribute(QStringLiteral("admin"), true);
    // An element written before holds the former lists; they are replaced, not extended.
    TQuorXMLNode* users = node->GetElementByTagNameorCreate(QStringLiteral("users"));
    // The users element is written even without users, as "<users/>", so a later load clears the
    // list of its target.
    users->RemoveChildren();
    if (fUserList)
        for (int i = 0; i < fUserList->Count(); ++i)
            users->AddChild(QStringLiteral("user"))
                ->SetTextAttribute(QStringLiteral("name"), fUserList->Items(i)->Name());
    TQuorXMLNode* forbidden = node->GetElementByTagName(QStringLiteral("forbiddensuppliers"));
    // Unlike users, this element exists only while there are entries; one left from an earlier
    // save is removed when the list is missing or empty.
    if (fForbiddenSupplierList && fForbiddenSupplierList->Count() > 0) {
        if (forbidden == nullptr) forbidden = node->AddChild(QStringLiteral("forbiddensuppliers"));
        forbidden->RemoveChildren();
        for (int i = 0; i < fForbiddenSupplierList->Count(); ++i)
            forbidden->AddChild(QStringLiteral("supplier"))
                ->SetTextAttribute(QStringLiteral("name"), (*fForbiddenSupplierList)[i]);
    } else if (forbidden != nullptr) {
        node->RemoveChild(forbidden);
    }
}

int TCompanyList::IndexByNumber(int32_t number) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->number() == number) return int(i);
    return -1;
}

int TCompanyList::IndexOfUser(const QString& userName) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->hasUser(userName)) return int(i);
    return -1;
}

// Gaps are not filled: 3 and 7 give 8, in either order. Starting at 1 means that negative numbers
// have no effect, so a lone -1 gives 1.
TCompany* TCompanyList::AddNew(const QString& name) {
    int32_t number = 1;
    for (const auto& c : fItems)
        if (c->number() >= number) number = c->number() + 1;
    auto company = std::make_unique<TCompany>();
    company->SetName(name);
    company->SetNumber(number);
    return Add(std::move(company));
}

// Takes ownership. The returned pointer survives further additions but not Delete of this company
// or Clear. Numbers are not checked here, and with duplicates IndexByNumber finds the first.
TCompany* TCompanyList::Add(std::unique_ptr<TCompany> company) {
    fItems.push_back(std::move(company));
    return fItems.back().get();
}

namespace {
struct TCompanyState {
    std::unique_ptr<TCompanyList> list;
    bool multiCompany = false;
    // Not owned; whoever deletes this company from the list must set another one or null here
    // first. The same holds for acting.
    TCompany* current = nullptr;
    // Null means that nobody acts for the current company, and its own admin flag then decides.
    TCompany* acting = nullptr;
    TMultiCompanyType type = TMultiCompanyType::None;
};
// The state is built on the first call, so it can be used whatever the order in which static
// objects are initialized.
TCompanyState& State() {
    static TCompanyState state;
    return state;
}
bool IsAdmin(const TCompany* c) { return c != nullptr && c->isAdminCompany(); }
}  // namespace

// Makes the list on demand, so it also works before ClassCreate. ClassCreate puts a new list in
// place, and references taken earlier then no longer hold.
TCompanyList& TMultiCompanyData::Companies() {
    if (!State().list) State().list = std::make_unique<TCompanyList>();
    return *State().list;
}
bool TMultiCompanyData::MultiCompany() { return State().multiCompany; }
void TMultiCompanyData::SetMultiCompany(bool value) { State().multiCompany = value; }
TCompany* TMultiCompanyData::CurrentCompany() { return State().current; }
void TMultiCompanyData::SetCurrentCompany(TCompany* company) { State().current = company; }
TCompany* TMultiCompanyData::ActingCompany() { return State().acting; }
void TMultiCompanyData::SetActingCompany(TCompany* company) { State().acting = company; }
TMultiCompanyType TMultiCompanyData::CompanyType() { return State().type; }
void TMultiCompanyData::SetCompanyType(TMultiCompanyType type) { State().type = type; }

bool TMultiCompanyData::isMultiCompany() {
    return State().multiCompany && State().current != nullptr;
}

// The acting company goes before the current one: an admin acting in a dealer's data gives true, a
// dealer acting in the admin company gives false.
bool TMultiCompanyData::isMultiCompanyAdmin() {
    return isMultiCompany() && IsAdmin(State().acting ? State().acting : State().current);
}

bool TMultiCompanyData::IsDealer() { return isMultiCompany() && !isMultiCompanyAdmin(); }

// Looks at whose data is open, not at who works in it. With a dealer current and the admin acting,
// this is true while IsDealer is false.
bool TMultiCompanyData::IsDealerCompany() { return isMultiCompany() && !IsAdmin(State().current); }

bool TMultiCompanyData::IsDealerType(TMultiCompanyType type) {
    return IsDealerCompany() && State().type == type;
}

bool TMultiCompanyData::IsDealerType(TMultiCompanyTypes types) {
    return IsDealerCompany() && IsCompanyType(types);
}

bool TMultiCompanyData::IsDealerTypeNoAdmin(TMultiCompanyTypes types) {
    return !isMultiCompanyAdmin() && IsDealerType(types);
}

bool TMultiCompanyData::IsEPLOnly() {
    return IsDealerType(TMultiCompanyType::EPL_Only) && !isMultiCompanyAdmin();
}

// Can be true only through the acting company: without one, both halves would ask the same current
// company and contradict each other.
bool TMultiCompanyData::IsProducerAtDealer() {
    return isMultiCompanyAdmin() && !IsAdmin(State().current);
}

// Reads the type alone, so unlike IsDealerType it can answer true while the switch is off or no
// company is current.
bool TMultiCompanyData::IsCompanyType(TMultiCompanyTypes types) {
    return types.Contains(State().type);
}

TCompany* TMultiCompanyData::GetCompanyByName(const QString& name) {
    TCompanyList& list = Companies();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->name().compare(name, Qt::CaseInsensitive) == 0) return list.Items(i);
    return nullptr;
}

TCompany* TMultiCompanyData::GetCompanyByNumber(int32_t number) {
    const int index = Companies().IndexByNumber(number);
    return index < 0 ? nullptr : Companies().Items(index);
}

TCompany* TMultiCompanyData::GetAdminCompany() {
    TCompanyList& list = Companies();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->isAdminCompany()) return list.Items(i);
    return nullptr;
}

void TMultiCompanyData::ClassCreate() {
    TraceInitializationStart(QStringLiteral("TMultiCompanyData.ClassCreate"));
    // The pointers are cleared before the assignment below frees a former list with its companies.
    // The switch and the type are left as they are.
    State().current = nullptr;
    State().acting = nullptr;
    State().list = std::make_unique<TCompanyList>();
    TraceInitializationEnd();
}

void TMultiCompanyData::ClassDestroy() {
    LogFinalizationStart(QStringLiteral("TMultiCompanyData"), 1);
    State().current = nullptr;
    State().acting = nullptr;
    // With current now null, isMultiCompany answers false even if the switch is still on.
    State().list.reset();
    LogFinalizationEnd(QStringLiteral("TMultiCompanyData"));
}

void RegisterCompanyModelModule() {
    RegisterModule({QStringLiteral("CompanyModel"),
                    TMultiCompanyData::ClassCreate,
                    TMultiCompanyData::ClassDestroy,
                    {},
                    0});
}
