#pragma once
// Methods of the surface-colour and coater records. The records themselves are laid out with
// the master-data files that store them; their methods call these with their fields.

#include <QString>

#include "platform/rtl/ShortString.h"

// Coating thickness, gloss level and powder id joined by ", " (empty parts left out):
// "60.0 µm, matt".
QString StOberflaechenFarbeDetailsAsString(float Dicke, const ShortString<80>& Glanzgrad,
                                           const ShortString<80>& PulverID);
// The RAL number that ends the name ("Verkehrsweiss RAL 9016" gives "9016"); False when the
// name holds no "RAL" or what follows it is not a number alone.
bool StOberflaechenFarbeRALColor(const ShortString<80>& Bezeichnung, QString& aRALColor);
