// Rich text as the preview panel shows it: any bytes give a text, and nothing that is not a
// character of the document (groups, words, numbers) reaches it unbalanced or unbounded.
// karvell-libs: ui_lists
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/lists/QuorPreview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = RichTextToPlainText(rtf);
    // Every byte gives at most one character.
    if (text.size() > rtf.size()) std::abort();
    return 0;
}
