#pragma once
// The global settings of offers, orders, spreadsheet exports and the calculation ("FKGLB.XML"
// sections AngebotOptionen, Profil-/Glas-/Beschlag-/Zubehoer-/Material-/Dichtrahmenbestellung,
// Zuschnittsliste, Glaskalkulation, Rechnung and Kalkulation).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

class TQuorXMLNode;
struct TTechvorGlbXML;

// Spreadsheet export sections (filled in by the export readers).
struct TGlbXmlProfilBest {};
struct TGlbXmlGlasBest {};
struct TGlbXmlBeschlagBest {};
struct TGlbXmlZubehoerBest {};
struct TGlbXmlMaterialBest {};
struct TGlbXmlDichtRaBest {};
struct TGlbXmlZuschnittliste {};
struct TGlbXmlGlaskalk {};
struct TGlbXmlRechnung {};

struct TGlbXmlKalkKostenart {
    int32_t nummer;
    QByteArray text;  // UTF-8, at most 30 bytes
    int32_t zuord;
    bool inkalkdat;
};
bool KostenartIsSet(const TGlbXmlKalkKostenart& k);

struct TGlbXmlKalkExcel {
    int32_t index;
    QString bez;
    bool valid, IsDefault, formel, FragPosZeile, vertikal;
    int32_t auchPos;
    QString Sheet, Vorlage;
};

struct TGlbXmlKalk {
    QString StandardKalkdat;
    bool LfdMProfilAnzeigen, ShowLohnAV2, ShowLohnAV3, VorschlagNehmenAV2, VorschlagNehmenAV3,
        ZeitOhnePosMultAV2, ZeitOhnePosMultAV3, AutoUpdateApportionCosts;
    QString LohnAV2, LohnAV3;
    std::array<bool, 21> LohnInKalkdat;
    std::array<QString, 11> LohnFertigung;
    std::array<bool, 11> ZeitOhnePosMultFertigung, ShowLohnFertigung, VorschlagNehmenFertigung;
    int32_t UmlageKosten;
    std::array<TGlbXmlKalkKostenart, 31> kostenarten;  // 1..30
    QVector<TGlbXmlKalkExcel> excel;
};

struct TGlbXmlOfferOption {
    int32_t Index, OfferLayoutHeadline, OfferGesamtLayout, OfferLayoutProfilSystem,
        OfferLayoutOberflaeche, OfferLayoutUWert, LayoutFontColor;
    QString LayoutFontName;
    double LayoutFontSize;
    std::array<bool, 4> OfferDiscountLocal;
    bool OfferHideSeries, OfferHideMeasures, OfferHidePosAutoDescription, OfferHidePosDescription,
        SplitMaterialAndWageCosts;
    int32_t OfferNoSeperateHeadline;
    std::array<uint8_t, 24> OfferAreaPrice, OfferAreaLayout;
    std::array<int32_t, 24> OfferAreaDiscount;
};

// Reads the sections above from the root "FKGLB" (none: every section missing).
void ReadGlobalOrderSections(TQuorXMLNode* root, TTechvorGlbXML& r);
// The section paths ("Kalkulation", "Profilbestellung/ExcelAusgabe/Kopf", ...) whose
// attributes the key tables read, and the attribute names of one of them.
QStringList GlobalOrderSections();
QStringList GlobalOrderKeyNames(const QString& section);
