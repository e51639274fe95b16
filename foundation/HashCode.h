#pragma once
// HashCodeText: a stable 12-character key for texts too long for a fixed-width key field.
// FNV-1a 64 over the UTF-8 bytes, the four 16-bit words (least significant first) each written
// in base 41, least significant digit first, padded with "0" to three characters.

#include <QString>
#include <QStringView>
#include <cstdint>

// FNV-1a with 64 bits over the text's UTF-8 bytes.
uint64_t HashCodeValue(QStringView text);
// The 12-character code of a hash value.
QString HashCodeOfValue(uint64_t hash);
// The 12-character code of a text.
QString HashCodeText(QStringView text);
