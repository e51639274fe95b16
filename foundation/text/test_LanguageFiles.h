/*
 * Turns a list of entries into the bytes of a language file: a 9-byte header, the index, then the
 * text area. BuildLanguageFile does not sort, so entries meant to be found must be passed in
 * CompareTrIndex order.
 */
#pragma once
// Builds language files for tests: entries are written in the order given.

#include <QByteArray>
#include <QString>
#include <cstring>
#include <vector>

#include "foundation/text/st_translator.types.h"
#include "platform/win/test_TempDir.h"

struct TTestTrEntry {
    TTextType typ = ttText;
    int32_t vId = 0;
    int32_t idx1 = 0;
    int32_t idx2 = 0;
    QByteArray key;
    TTextSubType sub = tstNone;
    QString text;
};

inline void AppendInt(QByteArray& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// declaredCount < 0: the real count.
inline QByteArray BuildLanguageFile(const std::vector<TTestTrEntry>& entries,
                                    int32_t declaredCount = -1) {
    QByteArray index;
    QByteArray texts;
    for (const auto& e : entries) {
        index.append(char(e.typ));
        AppendInt(index, e.vId);
        AppendInt(index, e.idx1);
        AppendInt(index, e.idx2);
        AppendInt(index, int32_t(e.key.size()));
        index.append(e.key);
        index.append(char(e.sub));
        // Taken before the text is appended, so it is where this text will begin. A first text
        // "ab" takes 4 + 4 bytes, which puts the second at 8.
        AppendInt(index, int32_t(texts.size()));
        AppendInt(texts, int32_t(e.text.size()));
        texts.append(reinterpret_cast<const char*>(e.text.utf16()), e.text.size() * 2);
    }
    QByteArray file;
    file.append(char(1));
    AppendInt(file, declaredCount < 0 ? int32_t(entries.size()) : declaredCount);
    // The header is 1 + 4 + 4 = 9 bytes; one entry with an empty key adds 22, giving offset 31.
    AppendInt(file, int32_t(9 + index.size()));
    return file + index + texts;
}
