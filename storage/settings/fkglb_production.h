#pragma once
// The global settings of drawing, interfaces, production stations, saws, imports,
// connections and partner configurators ("FKGLB.XML" sections Tobit, Saege1..3,
// Schnittkonstruktion, baz, ProjectVars, Mobile, OVU, GlasImport, ...).

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"

class TQuorXMLNode;
struct TTechvorGlbXML;

// Filled in by the section readers.
struct TGlbActiveDirectoryArea {};
struct TAlternDatImpSett {};
struct TGlbTobit {};
struct TSaegeXML {};
struct TGlbIft {};
struct TGlbSchnittstellen {};
struct TGlbXMLArticleExport {};
struct TOVUSettingsOld {};
struct TGlbCid {};
struct TGlbLvz {};
struct TGlbPbz {};
struct TGlbFirmenkopf {};
struct TGlbXmlDichtungsautomat {};
struct TGlbXmlEckPresse {};
struct TGlbGlasImport {};
struct TGlbProjectVariable {};
using TGlbProjectVariables = QVector<TGlbProjectVariable>;
struct TGlbXmlConvert {};
struct TAdditionalAddress {};
using TAdditionalAddresses = QVector<TAdditionalAddress>;
struct TGlbMobile {};
struct TGlbDoorfillingConfigurator {};
struct TGlassesConfigurator {};
struct TGlbDecisionfinder {};
struct TGlbWindowHwSizeLimtCharts {};

// Reads the sections above from the root "FKGLB" (none: every section missing).
void ReadGlobalProductionSections(TQuorXMLNode* root, TTechvorGlbXML& r);
// The section paths whose attributes the key tables read, and the attribute names of one.
QStringList GlobalProductionSections();
QStringList GlobalProductionKeyNames(const QString& section);
