/*
 * Loads language files into memory and looks translations up in them. TTrTextfile gets the raw
 * bytes through the installed reader hook, builds an index of fixed-size records from them and
 * fetches a text from the same bytes when a lookup hits. TTranslator asks its first file, then its
 * second, and otherwise hands back the German text it was given. The hooks are shared by the whole
 * process under one lock, and the reader must be installed before a file is loaded, since the
 * constructors load at once.
 */
#include "foundation/text/trtext.h"

#include <cstring>
#include <mutex>

#include "foundation/text/languagetr.latesttranslationregistry.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/FileRoutines.h"

namespace {

// Brings a key into the form in which keys are compared: outer spaces go, a to z and three bytes
// above 127 become their upper-case partners. " abc " and "ABC" both give "ABC"; other bytes stay
// as they are.
QByteArray NormalisedKey(const ShortString<100>& key) {
    QByteArrayView v = key.View();
    while (!v.isEmpty() && v.front() == ' ') v = v.sliced(1);
    while (!v.isEmpty() && v.back() == ' ') v.chop(1);
    QByteArray k(v.data(), v.size());
    for (char& c : k) {
        // Plain char may be signed, and then 0x84 would be negative and match none of the
        // constants below.
        const uint8_t b = uint8_t(c);
        if (b >= 'a' && b <= 'z')
            c = char(b - 32);
        else if (b == 0x84)
            c = char(0x8E);
        else if (b == 0x94)
            c = char(0x99);
        else if (b == 0x81)
            c = char(0x9A);
    }
    return k;
}

// Compares instead of subtracting, because the difference of two 32-bit values can overflow.
template <typename T>
int Cmp(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Reads little-endian fields from a byte block and never past its end.
class TByteReader {
public:
    // Keeps a reference, so the byte array must outlive the reader.
    explicit TByteReader(const QByteArray& b) : fData(b) {}
    bool Byte(uint8_t& v) {
        if (fPos + 1 > fData.size()) return false;
        v = uint8_t(fData[fPos++]);
        return true;
    }
    bool Int(int32_t& v) {
        if (fPos + 4 > fData.size()) return false;
        memcpy(&v, fData.constData() + fPos, 4);
        fPos += 4;
        return true;
    }
    bool Bytes(qsizetype n, QByteArrayView& out) {
        // Comparing n with the bytes left, rather than adding it to the position, leaves no sum
        // that could overflow. The view handed out points into the block and is not a copy.
        if (n < 0 || n > fData.size() - fPos) return false;
        out = QByteArrayView(fData.constData() + fPos, n);
        fPos += n;
        return true;
    }

private:
    const QByteArray& fData;
    qsizetype fPos = 0;
};

std::mutex gHookLock;
TLanguageFileReader gReader;
TLanguageFileLocalCopy gLocalCopy;

}  // namespace

void SetLanguageFileReader(TLanguageFileReader reader) {
    std::lock_guard lock(gHookLock);
    gReader = std::move(reader);
}

TLanguageFileReader LanguageFileReader() {
    std::lock_guard lock(gHookLock);
    // Hands out a copy, so the caller runs the hook after the lock is released and a slow read
    // holds up nobody else.
    return gReader;
}

void SetLanguageFileLocalCopy(TLanguageFileLocalCopy localCopy) {
    std::lock_guard lock(gHookLock);
    gLocalCopy = std::move(localCopy);
}

TLanguageFileLocalCopy LanguageFileLocalCopy() {
    std::lock_guard lock(gHookLock);
    return gLocalCopy;
}

// File order and lookup both depend on this comparison; a change here would make the halving
// search miss entries in existing files.
int CompareTrIndex(const TTrIndex& a, const TTrIndex& b) {
    if (int c = Cmp<uint8_t>(a.typ, b.typ)) return c;
    if (int c = Cmp(a.vId, b.vId)) return c;
    if (int c = Cmp(a.idx1, b.idx1)) return c;
    if (int c = Cmp(a.idx2, b.idx2)) return c;
    const QByteArray ka = NormalisedKey(a.idx3), kb = NormalisedKey(b.idx3);
    const qsizetype n = std::min(ka.size(), kb.size());
    // memcmp compares unsigned bytes, so 0xE4 sorts after Z. If the shorter key is a prefix, the
    // lengths decide: AB comes before ABC.
    if (int c = n ? memcmp(ka.constData(), kb.constData(), size_t(n)) : 0) return c < 0 ? -1 : 1;
    if (int c = Cmp(ka.size(), kb.size())) return c;
    return Cmp<uint8_t>(a.subtyp, b.subtyp);
}

// ---- TTrTextfile ----------------------------------------------------------------------------

TTrTextfile::TTrTextfile(const QString& aFileName)
    : fFileName(aFileName), fTextStream(std::make_unique<TMemoryStream>()) {
    LoadTextFile();
}

TTrTextfile::~TTrTextfile() = default;

// Loads even when the name is unchanged, which makes it usable for reading a file again.
void TTrTextfile::SetfileName(const QString& value) {
    fFileName = value;
    LoadTextFile();
}

int TTrTextfile::Count() const { return int(fIndexArray.size()); }

void TTrTextfile::LoadTextFile() {
    // Cleared first, so that each early return, and an error raised by the reader, leaves no
    // entries behind.
    fIndexArray.clear();
    if (fFileName.isEmpty() || !FileExistsEx(fFileName)) return;
    fTextStream->Clear();
    const TLanguageFileReader reader = LanguageFileReader();
    if (!reader) return;
    reader(fFileName, *fTextStream);
    fTextStream->SetPosition(0);
    ReadTextIndex();
}

void TTrTextfile::ReadTextIndex() {
    fIndexArray.clear();
    fFileVersion = 0;
    fTxtOffset = 0;
    TByteReader r(fTextStream->Bytes());
    int32_t count = 0;
    if (!r.Byte(fFileVersion) || !r.Int(count)) return;
    // Caps an excessive count; a negative one simply skips the loop.
    count = std::min(count, kMaxTrEntries);
    if (!r.Int(fTxtOffset) || fTxtOffset <= 0) return;
    for (int32_t i = 0; i < count; ++i) {
        TTrIndex e;
        memset(static_cast<void*>(&e), 0, sizeof e);
        uint8_t typ = 0, sub = 0;
        int32_t vId = 0, idx1 = 0, idx2 = 0, keyLen = 0, textPos = 0;
        QByteArrayView key;
        // The calls stand in file order and each moves the reader on, so they must not be
        // rearranged. Returning at a cut-off entry keeps those already stored.
        if (!r.Byte(typ) || !r.Int(vId) || !r.Int(idx1) || !r.Int(idx2) || !r.Int(keyLen)) return;
        if (keyLen > 0 && !r.Bytes(keyLen, key)) return;
        if (!r.Byte(sub) || !r.Int(textPos)) return;
        e.typ = TTextType(typ);
        e.vId = vId;
        e.idx1 = idx1;
        e.idx2 = idx2;
        // A longer key was read past in full, which keeps the following fields aligned, but just
        // its first 100 bytes are stored.
        e.idx3 = key.first(std::min<qsizetype>(key.size(), kMaxTrKeyBytes));
        e.subtyp = TTextSubType(sub);
        // Offset 31 and position 8 give 39. If the sum wraps to a negative value, ReadText refuses
        // it.
        e.seekPos = int32_t(int64_t(fTxtOffset) + textPos);  // wraps as the 32-bit original
        fIndexArray.push_back(e);
    }
}

// False means that the count or the text would reach outside the file; a count of 0 or less is a
// valid empty text and answers true.
bool TTrTextfile::ReadText(int32_t seekPos, QString& text) const {
    const QByteArray& b = fTextStream->Bytes();
    if (seekPos < 0 || int64_t(seekPos) + 4 > b.size()) return false;
    int32_t n = 0;
    memcpy(&n, b.constData() + seekPos, 4);
    if (n <= 0) {
        text.clear();
        return true;
    }
    // n counts UTF-16 units, so 9 units need 18 bytes after the count. The product is formed in 64
    // bits because n comes from the file.
    if (int64_t(n) * 2 > b.size() - seekPos - 4) return false;
    text = QString(reinterpret_cast<const QChar*>(b.constData() + seekPos + 4), n);
    return true;
}

// Halves the range of 1-based positions until the key is hit: with 3 entries it tries 2, then 1 or
// 3. The order in the file is relied on, not checked. On failure text keeps its value, which
// GetTrText uses to try a second file.
bool TTrTextfile::findText(TTextType typ, int32_t vId, int32_t idx1, int32_t idx2,
                           const QString& idx3, TTextSubType subTyp, QString& text) {
    TTrIndex key;
    memset(static_cast<void*>(&key), 0, sizeof key);
    key.typ = typ;
    key.vId = vId;
    key.idx1 = idx1;
    key.idx2 = idx2;
    // Cut to the same length as the stored keys, or an overlong key could not match its own entry.
    key.idx3 = TextToAnsiBytes(idx3).left(255).left(kMaxTrKeyBytes);
    key.subtyp = subTyp;
    int lower = 1, upper = Count();
    while (lower <= upper) {
        const int middle = (lower + upper) / 2;
        const TTrIndex* e = &fIndexArray[size_t(middle - 1)];
        const int c = CompareTrIndex(*e, key);
        if (c == 0) {
            QString found;
            if (!ReadText(e->seekPos, found)) return false;
            text = found;
            return true;
        }
        if (c < 0)
            lower = middle + 1;
        else
            upper = middle - 1;
    }
    return false;
}

namespace {

// Folds a to z alone, so "ä" and "Ä" count as different.
bool SameIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

TTrIndex TTrTextfile::findText(TTextType typ, int32_t vId, int32_t idx1, const QString& aText) {
    TTrIndex result;
    memset(static_cast<void*>(&result), 0, sizeof result);
    const int count = Count();
    int i = 1;
    for (; i <= count; ++i) {
        const TTrIndex* e = &fIndexArray[size_t(i - 1)];
        if (e->idx1 > idx1) return result;
        if (e->typ == typ && e->vId == vId && e->idx1 == idx1) break;
    }
    // Goes on from the entry where the first loop stopped; if that loop ran to the end, i is
    // already past count and nothing is compared here.
    for (; i <= count; ++i) {
        const TTrIndex* e = &fIndexArray[size_t(i - 1)];
        QString text;
        // An empty stored text is passed over, even if aText is empty too.
        if (ReadText(e->seekPos, text) && !text.isEmpty() && SameIgnoringAsciiCase(text, aText)) {
            result = *e;
            return result;
        }
        if (e->idx1 > idx1) return result;
    }
    return result;
}

// ---- TTranslator ----------------------------------------------------------------------------

TTranslator::TTranslator(const QString& aPath, tLanguageEnum aLanguage1, tLanguageEnum aLanguage2)
    : fLanguage1(aLanguage1), fLanguage2(aLanguage2), fPath(aPath) {
    // Loads directly rather than through the virtual SetLanguageFile, so an override takes part in
    // later language changes but not in construction.
    fTrFile1 = std::make_unique<TTrTextfile>(GetLanguageFileName(aLanguage1));
    fTrFile2 = std::make_unique<TTrTextfile>(GetLanguageFileName(aLanguage2));
    fLatestTranslationRegistry = std::make_unique<TLatestTranslationRegistry>();
}

TTranslator::~TTranslator() = default;

QString TTranslator::GetLanguageFileName(tLanguageEnum language) const {
    return CombinePath(fPath, QStringLiteral("lang%1.dat").arg(int(language)));
}

void TTranslator::SetLanguageFile(TTrTextfile& file, tLanguageEnum language) {
    // German is the source language: the empty name empties the index, and lookups in this file
    // then find nothing.
    file.SetfileName(language == lg_Deutsch ? QString() : GetLanguageFileName(language));
}

void TTranslator::Setlanguage1(tLanguageEnum value) {
    if (value == fLanguage1) return;
    fLanguage1 = value;
    SetLanguageFile(*fTrFile1, value);
}

void TTranslator::Setlanguage2(tLanguageEnum value) {
    if (value == fLanguage2) return;
    fLanguage2 = value;
    SetLanguageFile(*fTrFile2, value);
}

QString TTranslator::GetTrText(TTextType typ, int32_t vId, int32_t idx1, int32_t idx2,
                               const QString& idx3, TTextSubType subTyp, const QString& text) {
    if (fLanguage1 == lg_Standard || fLanguage1 == lg_Deutsch) return text;
    QString result = text;
    // A stored empty text counts as found and is returned as such; the second file is asked just
    // when the key or its text cannot be read.
    if (fTrFile1->findText(typ, vId, idx1, idx2, idx3, subTyp, result)) return result;
    if (fTrFile2->findText(typ, vId, idx1, idx2, idx3, subTyp, result)) return result;
    return text;
}

QString TTranslator::GetText(int32_t vId, int32_t idx1, int32_t idx2, const QString& text) {
    return GetTrText(ttText, vId, idx1, idx2, QString(), tstNone, text);
}

QString TTranslator::GetFormText(int32_t vId, int32_t idx1, const QString& idx3,
                                 const QString& text) {
    // Form entries are looked up with idx2 = 0 and no subtype, so they must be stored that way to
    // be found.
    return GetTrText(ttForm, vId, idx1, 0, idx3, tstNone, text);
}

QString TTranslator::GetIconText(int32_t vId, int32_t idx1, int32_t idx2, TTextSubType subTyp,
                                 const QString& text) {
    return GetTrText(ttIkone, vId, idx1, idx2, QString(), subTyp, text);
}

// Goes from text to key to translation: the German file yields the key of aText, and GetTrText
// looks that key up. The German file is loaded anew on each call, which makes this costly in a
// loop. Without a match the result is empty, not aText.
QString TTranslator::FindTrText(TTextType typ, int32_t vId, int32_t idx1, const QString& aText,
                                bool& afound) {
    afound = false;
    QString result;
    const QString german = GetLanguageFileName(lg_Deutsch);
    if (!FileExistsEx(german)) return result;
    TTrTextfile file(german);
    const TTrIndex found = file.findText(typ, vId, idx1, aText);
    // The all-zero record stands for no match, so an entry whose own idx1 is 0 or less is treated
    // as not found too.
    if (found.idx1 > 0) {
        result = GetTrText(found.typ, found.vId, found.idx1, found.idx2,
                           AnsiBytesToText(found.idx3.View()), found.subtyp, aText);
        // A translation equal to the German text apart from the case of A to Z is returned, but
        // afound stays false.
        afound = !SameIgnoringAsciiCase(result, aText);
    }
    return result;
}

bool TTranslator::LanguageExists(tLanguageEnum aLang) const {
    // German needs no file of its own to be available.
    return aLang == lg_Deutsch || FileExistsEx(GetLanguageFileName(aLang));
}
