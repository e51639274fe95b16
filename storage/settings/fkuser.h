#pragma once
// The user settings of one company ("FKUSER.XML", root "FK"): languages, the look of the
// program, the Jobhall view, printouts, CAD transfer, element input, structural analysis and
// the thermal calculation.

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

#include "platform/rtl/DateTime.h"

class TQuorXMLNeu;

struct TTechvorUserXml {
    int32_t language, stmlanguage;
    QString controlFont;
    uint8_t CEDataTermsOfUseAcceptedState, SendAnonymousCrashData;
    uint8_t colorstyle;
    uint8_t InchVersion;       // 0 notDefined, 1 Inch, 2 mm
    uint8_t InchWithFraction;  // 0 notDefined, 1 true, 2 false
    bool HasSetAlternativeDefaultSorting, StmLanguageAutoSet;
    struct {
        bool Accept, AutoCheck;
        TDateTime NextActivationCheck, NextCheck;
    } IUpdate;
    struct {
        int32_t LastZoom, printerIndex, printerIndexLabels;
        bool ZweiSeiten, ShowThumbs;
    } PrintPreview;
    struct {
        bool TitleBlockTransparent;
    } Print;
    struct {
        int32_t Typ;
        bool NotFirstMitBest, MitBestaetigung;
        int32_t BestAnrede;
        QString BestName, BestVorname, BestEMail;
    } SendReport;
    struct {
        bool CreateIsothermals, CreateMaterialfields, CreateTemperaturefields, CreateHeatflowfields;
        int32_t Outside, Inside;
        bool TakeOverUfValue;
    } WinIso2D;
    struct {
        bool mitProfilSkizze, immerKomplettprofil, NeueFarbeNeueSeite, LetzterStabFixLen;
    } Beschichtung;
    struct {
        bool mitKosten;
        uint8_t SortBy;
    } Zeiten;
    struct {
        bool mitProfilSkizze;
    } VerbListe;
    struct {
        bool mitProfilSkizze, mitZubehoerSkizze, mitLagerSkizze, mitBeschlagSkizze;
    } Bestellung;
    struct {
        uint8_t WerkAHTyp;
        int32_t NummernAufPosPlan, StabplanAufWerk;
    } werk;
    struct {
        QString Vorgaben;
    } Cad2bmp;
    struct {
        bool RespectOrientation;
    } CrossSectionPlan;
    struct {
        int32_t typ;
        QString waehr, herst, fnbesch, fn;
    } febeschimport;
    struct {
        bool IgnoreDoorPackages, DoorpackagesInPiecelist, AllowButtJointIfPossible;
    } VCS;
    bool AlreadyLoggedIn;
    struct {
        int32_t ScrollSpeed, Ansicht, width, height, Layout, FixedInfoSide;
    } pc;
};

// Reads a record from a document already open (the fuzz target and the reader use it).
// May read the global settings (GlobalSettingsLock after UserSettingsLock).
void ReadUserSettingsFromDocument(TQuorXMLNeu& doc, TTechvorUserXml& rec);

// The section paths whose attributes the key tables read ("" is the root), and the
// attribute names of one of them.
QStringList UserSettingsSections();
QStringList UserSettingsKeyNames(const QString& section);

bool IsInchWithFraction(const TTechvorUserXml& user);
