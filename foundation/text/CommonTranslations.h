#pragma once
// CommonTranslations: messages that several parts of the system show, by message number.

#include <QString>
#include <QStringList>

// The message, translated in text group 99; the first five texts of the parameters are P1 to
// P5 (missing ones empty). A number without a message gives the empty text.
QString GetCommonTranslation(int messageNumber, const QStringList& parameters = {});
