#pragma once
// StatusBridge: the framework's status window and message dialog as plain calls, for the one
// file that fills the master data's hooks (whose constants clash with the class library's).

#include <QString>

struct TStatusBridge;
TStatusBridge* BridgeCreate(const QString& head, const QString& text2, int maximum,
                            bool disableParent);
TStatusBridge* BridgeCreateConvertDatabase();
void BridgeFree(TStatusBridge* status);
void BridgeShow(TStatusBridge* status);
void BridgeSetText2(TStatusBridge* status, const QString& text);
QString BridgeText2(const TStatusBridge* status);
void BridgeSetMin(TStatusBridge* status, int n);
void BridgeSetMax(TStatusBridge* status, int n);
void BridgeSetPosition(TStatusBridge* status, int n);
void BridgeIdle(TStatusBridge* status);
// The master data's dialog type (0 warning .. 3 confirmation), with an OK button only or Yes
// and No; answers the modal result.
int BridgeMessageDlg(const QString& message, int dlgType, bool okOnly);

// Installs the master data's UI hooks (MasterDataUI.cpp).
void InstallMasterDataUIHooks();
