#pragma once
// multicompany.types: several companies on one master-data stock: the producer (the admin
// company) and dealers, each with users, own or shared preferences and suppliers it may not
// use. Holds the program-wide company list and answers the role questions about the current
// company. One company is read and written as an XML element.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/ShortString.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

class TQuorXMLNode;

enum class TMultiCompanyType : uint8_t { None = 0, Full = 1, Simple_Calc = 2, EPL_Only = 3 };

// A set of company types, one bit each.
class TMultiCompanyTypes {
public:
    constexpr TMultiCompanyTypes() = default;
    constexpr TMultiCompanyTypes(std::initializer_list<TMultiCompanyType> types) {
        for (TMultiCompanyType t : types) fBits = uint8_t(fBits | (1u << uint8_t(t)));
    }
    // A value above 7 is never a member.
    constexpr bool Contains(TMultiCompanyType t) const {
        return uint8_t(t) <= 7 && ((fBits >> uint8_t(t)) & 1u);
    }

private:
    uint8_t fBits = 0;
};

class TCompanyUser : public TObject {
public:
    explicit TCompanyUser(QString name = QString()) : fName(std::move(name)) {}
    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }

private:
    QString fName;
};

// Owns its users.
class TCompanyUsers : public TObject {
public:
    TCompanyUser* Add(const QString& name);
    // The first user of that name, case ignored; -1 when none.
    int IndexByName(const QString& name) const;
    int Count() const { return int(fItems.size()); }
    TCompanyUser* Items(int index) const { return fItems.at(size_t(index)).get(); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TCompanyUser>> fItems;
};

class TCompany : public TObject {
public:
    TCompany() = default;
    TCompany(const TCompany&) = delete;
    TCompany& operator=(const TCompany&) = delete;

    // The admin company may use every supplier; others not those on their forbidden list
    // (compared by the first three characters of the key, case ignored).
    bool isSupplierAllowed(const TShortString& key) const;
    bool hasUser(const QString& userName) const;
    void LoadFromXml(TQuorXMLNode* node);
    void SaveToXml(TQuorXMLNode* node) const;

    int32_t number() const { return fNumber; }
    void SetNumber(int32_t value) { fNumber = value; }
    const QString& name() const { return fName; }
    void SetName(const QString& value) { fName = value; }
    bool isAdminCompany() const { return fIsAdminCompany; }
    void SetIsAdminCompany(bool value) { fIsAdminCompany = value; }
    bool IsDealer() const { return fIsDealer; }
    void SetIsDealer(bool value) { fIsDealer = value; }
    // Made on first use.
    TStringList& ForbiddenSuppliers();
    int32_t Profile() const { return fProfile; }
    void SetProfile(int32_t value) { fProfile = value; }
    bool OwnGlasses() const { return fOwnGlasses; }
    void SetOwnGlasses(bool value) { fOwnGlasses = value; }
    bool OwnLabourHours() const { return fOwnLabourHours; }
    void SetOwnLabourHours(bool value) { fOwnLabourHours = value; }
    bool OwnServorg() const { return fOwnServorg; }
    void SetOwnServorg(bool value) { fOwnServorg = value; }
    bool OwnKalkdat() const { return fOwnKalkdat; }
    void SetOwnKalkdat(bool value) { fOwnKalkdat = value; }
    bool OwnPositionLibrary() const { return fOwnPositionLibrary; }
    void SetOwnPositionLibrary(bool value) { fOwnPositionLibrary = value; }
    // Made on first use.
    TCompanyUsers& Users();

private:
    int32_t fNumber = -1;
    QString fName;
    bool fIsAdminCompany = false;
    bool fIsDealer = false;
    std::unique_ptr<TStringList> fForbiddenSupplierList;
    int32_t fProfile = 0;
    bool fOwnGlasses = false;
    bool fOwnLabourHours = true;
    bool fOwnServorg = true;
    bool fOwnKalkdat = true;
    bool fOwnPositionLibrary = true;
    std::unique_ptr<TCompanyUsers> fUserList;
};

// Owns its companies.
class TCompanyList : public TObject {
public:
    int IndexByNumber(int32_t number) const;
    // The first company that has a user of that name; -1 when none.
    int IndexOfUser(const QString& userName) const;
    // A new company with that name and a number one above the highest (at least 1).
    TCompany* AddNew(const QString& name);
    TCompany* Add(std::unique_ptr<TCompany> company);
    int Count() const { return int(fItems.size()); }
    TCompany* Items(int index) const { return fItems.at(size_t(index)).get(); }
    void Delete(int index) { fItems.erase(fItems.begin() + index); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TCompany>> fItems;
};

// The role questions over the process-wide company state. Until the program fills the list
// and sets the switch and the companies, every question answers False.
class TMultiCompanyData {
public:
    static bool isMultiCompany();
    static bool isMultiCompanyAdmin();
    static bool IsDealer();
    static bool IsDealerCompany();
    static bool IsDealerType(TMultiCompanyType type);
    static bool IsDealerType(TMultiCompanyTypes types);
    static bool IsDealerTypeNoAdmin(TMultiCompanyTypes types);
    static bool IsEPLOnly();
    static bool IsProducerAtDealer();
    static bool IsCompanyType(TMultiCompanyTypes types);
    static TCompany* GetCompanyByName(const QString& name);
    static TCompany* GetCompanyByNumber(int32_t number);
    // The first company flagged as admin; none when the list has none.
    static TCompany* GetAdminCompany();

    static TCompanyList& Companies();
    static bool MultiCompany();
    static void SetMultiCompany(bool value);
    static TCompany* CurrentCompany();
    static void SetCurrentCompany(TCompany* company);
    static TCompany* ActingCompany();
    static void SetActingCompany(TCompany* company);
    static TMultiCompanyType CompanyType();
    static void SetCompanyType(TMultiCompanyType type);

    // Module start and end: a new empty list, nothing current / the list freed.
    static void ClassCreate();
    static void ClassDestroy();
};

// Registers the module "CompanyModel" (ClassCreate at the start, ClassDestroy at the end).
void RegisterCompanyModelModule();
