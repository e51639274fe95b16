#pragma once
// The "system ANSI code page": Windows-1252 as Windows itself converts it. The five bytes that
// 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) pass through as the C1 controls of the
// same value, so every byte string survives a round trip through text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

// The character of one ANSI byte.
char16_t AnsiByteToChar(uint8_t b);
// The ANSI byte of a character; False when the code page holds no such character.
bool CharToAnsiByte(char16_t c, uint8_t& b);
// ANSI bytes to text, byte by byte.
QString AnsiBytesToText(QByteArrayView bytes);
// Text to ANSI bytes; every UTF-16 unit the code page lacks becomes the default byte '?'.
QByteArray TextToAnsiBytes(QStringView text, char defaultByte = '?');
