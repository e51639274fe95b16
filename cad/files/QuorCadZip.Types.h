#pragma once
// The search key of a drawing: which kind of master-data record it belongs to and its number.
// Master-data files answer drawing streams for it; list items carry one each.

#include <QByteArray>
#include <cstdint>
#include <memory>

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

class ICadSearchInfo {
public:
    virtual ~ICadSearchInfo() = default;
    virtual tCadSearchRecType GetSearchType() const = 0;
    // The record's number (article number and so on) in the ANSI code page.
    virtual QByteArray GetNummer() const = 0;
};
using ICadSearchInfoPtr = std::shared_ptr<ICadSearchInfo>;
