#pragma once
// FontNames: the faces the program names and the installed faces that stand in for them, one
// table for the controls and for drawings alike.

#include <QString>
#include <utility>
#include <vector>

// The installed face for a face the program names (without regard to case); the name itself
// when it needs no stand-in.
QString PlatformFontFamily(const QString& face);
// Every pair (named face, installed face) of the table.
const std::vector<std::pair<QString, QString>>& PlatformFontSubstitutions();
