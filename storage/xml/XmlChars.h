#pragma once
// libxml2's texts, which are UTF-8, as QString. Internal to storage/xml.

#include <libxml/xmlstring.h>

#include <QString>

inline QString U(const xmlChar* s) {
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}
