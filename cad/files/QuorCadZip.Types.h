/*
 * Declares a settable key object behind an interface, so that code can hold it by shared pointer
 * and work without the class that has the fields. A caller takes a fresh object from
 * NewCadSearchInfo, calls one of the setters named after a kind, such as SetKfm, and hands the
 * pointer on. The reader looks at the kind first, as it tells which of the other fields belong to
 * the search. Fields of an earlier search stay readable when an object is reused. Holders of one
 * pointer see each other's changes, so a separate copy needs Clone, and nothing here takes a lock.
 */
#pragma once
// The search key of a drawing: which kind of master-data record it belongs to and the keys
// that identify the record. Master-data files answer drawing streams for it; list items carry
// one each. Texts are 8-bit strings in the ANSI code page (the record's bytes).

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

// Tells which fields of a search info count. csrst_KfmWithTechData adds system and art to the
// number, csrst_Tuerbesch adds art and sub-index, csrst_MaterialPaket a series and a sub-index of
// its own, and csrst_TechUnterK, csrst_GlasLuefter and csrst_RegelPaket one further text each. The
// values count up from 0, so a kind put in the middle renumbers those after it.
enum tCadSearchRecType : uint8_t {
    csrst_undefined,
    csrst_Kfm,
    csrst_KfmWithTechData,
    csrst_Tuerbesch,
    csrst_Serie,
    csrst_MaterialPaket,
    csrst_TechUnterK,
    csrst_GlasLuefter,
    csrst_RegelPaket,
};

// Declared ahead because the two types refer to each other: the callback takes a pointer to the
// interface, and the interface hands out the callback.
class ICadSearchInfo;
using ICadSearchInfoPtr = std::shared_ptr<ICadSearchInfo>;

// Answers a drawing (owned by the caller) for the search info and the object that asks, or
// null. A list item without a master-data file asks it.
using tCadSearchRecResolveDrawingCallback =
    std::function<std::unique_ptr<TStream>(const ICadSearchInfoPtr& info, TObject* requester)>;

class ICadSearchInfo {
public:
    virtual ~ICadSearchInfo() = default;
    virtual tCadSearchRecType GetSearchType() const = 0;
    virtual QByteArray GetNummer() const = 0;
    virtual uint8_t GetArt() const = 0;
    // Answers a copy of the std::function. An empty one tests as false, and calling it would throw
    // std::bad_function_call, so a reader tests it first.
    virtual tCadSearchRecResolveDrawingCallback GetResolveDrawingCallback() const = 0;
    // The switch and the GUID text are set apart from each other: giving a text does not turn the
    // switch on.
    virtual bool GetUseEntryGuidForAdd() const = 0;
    virtual QByteArray GetEntryGuidForAdd() const = 0;
    virtual QByteArray GetSystem() const = 0;
    virtual int32_t GetSubIndex() const = 0;
    virtual QByteArray GetSerieMaterialPaket() const = 0;
    // A second sub-index beside GetSubIndex. SetTuerbesch fills that one and SetMaterialPaket this
    // one, so 5 in the first and 6 in the second can stand side by side.
    virtual int32_t GetSubIndexMaterialPaket() const = 0;
    virtual QByteArray GetTechUnterkSystem() const = 0;
    virtual QByteArray GetLueftHerst() const = 0;
    virtual QByteArray GetRegelpaketSerie() const = 0;
    virtual bool GetDontBanPreviewLayer() const = 0;

    // Changes the kind alone and leaves the keys as they are; the setters named after a kind set
    // both together.
    virtual void SetSearchType(tCadSearchRecType value) = 0;
    virtual void SetNummer(const QByteArray& value) = 0;
    virtual void SetArt(uint8_t value) = 0;
    virtual void SetResolveDrawingCallback(tCadSearchRecResolveDrawingCallback value) = 0;
    virtual void SetUseEntryGuidForAdd(bool value) = 0;
    virtual void SetEntryGuidForAdd(const QByteArray& value) = 0;
    virtual void SetSystem(const QByteArray& value) = 0;
    virtual void SetSubIndex(int32_t value) = 0;
    virtual void SetSerieMaterialPaket(const QByteArray& value) = 0;
    virtual void SetSubIndexMaterialPaket(int32_t value) = 0;
    virtual void SetTechUnterkSystem(const QByteArray& value) = 0;
    virtual void SetLueftHerst(const QByteArray& value) = 0;
    virtual void SetRegelpaketSerie(const QByteArray& value) = 0;
    virtual void SetDontBanPreviewLayer(bool value) = 0;

    // Empties the number and the FileGUID for adding, forgets the kind, the callback and
    // both switches; the other keys stay.
    virtual void Clear() = 0;
    // The copy takes over the keys, both switches and the callback, and a later change on one side
    // does not reach the other. What the callback captured by reference stays common to both.
    virtual ICadSearchInfoPtr Clone() const = 0;

    // Each sets the kind and only the fields it names.
    virtual void SetKfm(const TShortString& aNummer) = 0;
    // The system comes before the number here, while SetMaterialPaket takes the number first. Both
    // texts have the same type, so swapped arguments still compile.
    virtual void SetKfmWithTechData(const TShortString& aSystem, const TShortString& aNummer,
                                    uint8_t aArt) = 0;
    // After a call with art 7 and sub-index 3, a following SetKfm changes the kind and the number,
    // and 7 and 3 stay readable.
    virtual void SetTuerbesch(const TShortString& aNummer, uint8_t aArt, int32_t aSubIndex) = 0;
    virtual void SetSerie(const TShortString& aNummer) = 0;
    virtual void SetMaterialPaket(const TShortString& aNummer, const TShortString& aSerie,
                                  int32_t aSubIndex) = 0;
    virtual void SetTechUnterK(const TShortString& aSystem, const TShortString& aNummer) = 0;
    virtual void SetGlasLuefter(const TShortString& aLueftHerst, const TShortString& aNummer) = 0;
    virtual void SetRegelPaket(const TShortString& aSerie, const TShortString& aNummer) = 0;
};

// Keeps the values in plain fields. The getters answer byte arrays by value, which Qt shares until
// one side is written, so handing a key out copies no bytes. No inline setter checks its value or
// whether it suits the kind; that agreement rests with the caller.
class TCadSearchInfo final : public ICadSearchInfo {
public:
    tCadSearchRecType GetSearchType() const override { return fsearchtype; }
    QByteArray GetNummer() const override { return fnummer; }
    uint8_t GetArt() const override { return fart; }
    tCadSearchRecResolveDrawingCallback GetResolveDrawingCallback() const override {
        return fResolveDrawingCallback;
    }
    bool GetUseEntryGuidForAdd() const override { return fUseEntryGuidForAdd; }
    QByteArray GetEntryGuidForAdd() const override { return fEntryGuidForAdd; }
    QByteArray GetSystem() const override { return fSystem; }
    int32_t GetSubIndex() const override { return fsubIndex; }
    QByteArray GetSerieMaterialPaket() const override { return fserieMaterialPaket; }
    int32_t GetSubIndexMaterialPaket() const override { return fsubIndexMaterialPaket; }
    QByteArray GetTechUnterkSystem() const override { return ftechUnterkSystem; }
    QByteArray GetLueftHerst() const override { return flueftHerst; }
    QByteArray GetRegelpaketSerie() const override { return fregelpaketSerie; }
    bool GetDontBanPreviewLayer() const override { return fDontBanPreviewLayer; }

    void SetSearchType(tCadSearchRecType value) override { fsearchtype = value; }
    void SetNummer(const QByteArray& value) override { fnummer = value; }
    void SetArt(uint8_t value) override { fart = value; }
    void SetResolveDrawingCallback(tCadSearchRecResolveDrawingCallback value) override {
        // The callback came in by value, so moving it on spares a second copy of whatever it
        // captured.
        fResolveDrawingCallback = std::move(value);
    }
    void SetUseEntryGuidForAdd(bool value) override { fUseEntryGuidForAdd = value; }
    void SetEntryGuidForAdd(const QByteArray& value) override { fEntryGuidForAdd = value; }
    void SetSystem(const QByteArray& value) override { fSystem = value; }
    void SetSubIndex(int32_t value) override { fsubIndex = value; }
    void SetSerieMaterialPaket(const QByteArray& value) override { fserieMaterialPaket = value; }
    void SetSubIndexMaterialPaket(int32_t value) override { fsubIndexMaterialPaket = value; }
    void SetTechUnterkSystem(const QByteArray& value) override { ftechUnterkSystem = value; }
    void SetLueftHerst(const QByteArray& value) override { flueftHerst = value; }
    void SetRegelpaketSerie(const QByteArray& value) override { fregelpaketSerie = value; }
    void SetDontBanPreviewLayer(bool value) override { fDontBanPreviewLayer = value; }

    void Clear() override;
    ICadSearchInfoPtr Clone() const override;

    void SetKfm(const TShortString& aNummer) override;
    void SetKfmWithTechData(const TShortString& aSystem, const TShortString& aNummer,
                            uint8_t aArt) override;
    void SetTuerbesch(const TShortString& aNummer, uint8_t aArt, int32_t aSubIndex) override;
    void SetSerie(const TShortString& aNummer) override;
    void SetMaterialPaket(const TShortString& aNummer, const TShortString& aSerie,
                          int32_t aSubIndex) override;
    void SetTechUnterK(const TShortString& aSystem, const TShortString& aNummer) override;
    void SetGlasLuefter(const TShortString& aLueftHerst, const TShortString& aNummer) override;
    void SetRegelPaket(const TShortString& aSerie, const TShortString& aNummer) override;

private:
    // The plain members need their initialisers because a TCadSearchInfo declared as a local
    // variable would otherwise start with indeterminate values. The byte arrays and the callback
    // start empty by themselves.
    tCadSearchRecType fsearchtype = csrst_undefined;
    QByteArray fnummer;
    uint8_t fart = 0;
    tCadSearchRecResolveDrawingCallback fResolveDrawingCallback;
    bool fUseEntryGuidForAdd = false;
    QByteArray fEntryGuidForAdd;
    QByteArray fSystem;
    int32_t fsubIndex = 0;
    QByteArray fserieMaterialPaket;
    int32_t fsubIndexMaterialPaket = 0;
    QByteArray ftechUnterkSystem;
    QByteArray flueftHerst;
    QByteArray fregelpaketSerie;
    bool fDontBanPreviewLayer = false;
};

// A new, empty search info.
inline ICadSearchInfoPtr NewCadSearchInfo() { return std::make_shared<TCadSearchInfo>(); }
