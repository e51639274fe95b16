/*
 * Turns the stored supplier enumerations and keys into display text and provides a locked text
 * cache. The three text functions each pass a German text and two numbers to TranslateText, and a
 * value without a case gives an empty string. Display and recognition of the independent key rest
 * on the one constant from IndependentSupplierKey. The cache does not depend on these functions;
 * its methods share one lock and one hash.
 */
#include "masterdata/suppliers/st_main.suppliers.types.h"

#include <mutex>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"

// There is no default label, so a compiler that checks enum switches can point out a new
// enumerator without a case. The return after the switch catches bytes outside the enumeration,
// such as 12, one past SpecialRecipe.
QString BodyText(TBody value) {
    switch (value) {
        case TBody::Without:
            return TranslateText(QStringLiteral("Ohne"), 99, 20331);
        case TBody::White:
            return TranslateText(QStringLiteral("Weiß"), 99, 210665);
        case TBody::Creme:
            return TranslateText(QStringLiteral("Creme"), 99, 210666);
        case TBody::Brown:
            return TranslateText(QStringLiteral("Braun"), 99, 210667);
        case TBody::OchreClay:
            return TranslateText(QStringLiteral("Ocker/Lehm"), 99, 210668);
        case TBody::Beige:
            return TranslateText(QStringLiteral("Beige"), 99, 210669);
        case TBody::Caramel:
            return TranslateText(QStringLiteral("Karamell"), 99, 210670);
        case TBody::Grey:
            return TranslateText(QStringLiteral("Grau"), 99, 210671);
        case TBody::Recyclate:
            return TranslateText(QStringLiteral("Recyclat"), 99, 210672);
        case TBody::MulticolouredArbitrary:
            return TranslateText(QStringLiteral("Bunt/beliebig"), 99, 210673);
        case TBody::Black:
            return TranslateText(QStringLiteral("Schwarz"), 99, 210674);
        case TBody::SpecialRecipe:
            return TranslateText(QStringLiteral("Sonderrezeptur"), 99, 210675);
    }
    return QString();
}

// The numbers cannot be derived from the ordinal: Brown has 209407 between 209181 and 209183, and
// Ocker uses 5 and 45880 where the others use 99.
QString GasketText(TGasket value) {
    switch (value) {
        case TGasket::Without:
            return TranslateText(QStringLiteral("Ohne"), 99, 20331);
        case TGasket::Black:
            return TranslateText(QStringLiteral("Schwarz"), 99, 209180);
        case TGasket::Grey:
            return TranslateText(QStringLiteral("Grau"), 99, 209181);
        case TGasket::Brown:
            return TranslateText(QStringLiteral("Braun"), 99, 209407);
        case TGasket::Cremewhite:
            return TranslateText(QStringLiteral("Cremeweiß"), 99, 209183);
        case TGasket::White:
            return TranslateText(QStringLiteral("Weiß"), 99, 209184);
        case TGasket::BrushSeal:
            return TranslateText(QStringLiteral("Bürstendichtung"), 99, 209185);
        case TGasket::Ocker:
            return TranslateText(QStringLiteral("Ocker"), 5, 45880);
    }
    return QString();
}

QString SurfaceStructureText(int32_t value) {
    switch (value) {
        case 1:
            return TranslateText(QStringLiteral("Bürstenstruktur"), 99, 209840);
        case 2:
            return TranslateText(QStringLiteral("Glatt"), 99, 209841);
        case 3:
            return TranslateText(QStringLiteral("Holzstruktur"), 99, 209842);
        case 4:
            return TranslateText(QStringLiteral("Sandstruktur"), 99, 209843);
        case 5:
            return TranslateText(QStringLiteral("Uni"), 99, 209844);
        default:
            return QString();
    }
}

// The key is built on the first call and lives until the program ends, so callers may keep the
// reference.
const tStHerstKey& IndependentSupplierKey() {
    static const tStHerstKey key(QByteArrayView("\xFF\xFF\xFF", 3));
    return key;
}

bool IsIndependentSupplierKey(const tStHerstKey& key) { return key == IndependentSupplierKey(); }

QString SupplierKeyForDisplay(const tStHerstKey& key) {
    // This test comes first so that the three 0xFF bytes are not decoded as characters.
    if (IsIndependentSupplierKey(key)) return QStringLiteral("HUD");
    return ShortStringToText(key, false, false);
}

bool IsSupplierKeyValid(const tStHerstKey& key) {
    if (key.IsEmpty()) return false;
    // The comparison is case-sensitive, so "NUL" is refused and "nul" passes.
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "HUD"})
        if (key.View() == QByteArrayView(reserved)) return false;
    return true;
}

// An existing entry under the same key is replaced.
void TTranslatedTextCache::StoreText(const QByteArray& key, const QString& text) {
    std::lock_guard<TCriticalSection> lock(fLock);
    fTexts.insert(key, text.toUtf8());
}

// On a miss the caller's text stays unchanged. A stored empty text is a hit and returns true.
bool TTranslatedTextCache::TryGetText(const QByteArray& key, QString& text) {
    std::lock_guard<TCriticalSection> lock(fLock);
    const auto it = fTexts.constFind(key);
    if (it == fTexts.cend()) return false;
    // The conversion happens under the lock because an insert or clear by another thread could
    // invalidate the iterator.
    text = QString::fromUtf8(*it);
    return true;
}

void TTranslatedTextCache::Clear() {
    std::lock_guard<TCriticalSection> lock(fLock);
    fTexts.clear();
}
