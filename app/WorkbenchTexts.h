#pragma once
// The main window's texts: German through the program's translation (text group 99, ids of
// the window's own range), English and French from the table beside them when no language
// file translates them.

#include <QCollator>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct UCollator;

enum TWbTextId : int {
    wbMenuFile = 52001,
    wbMenuExit,
    wbMenuView,
    wbMenuRefresh,
    wbMenuSearch,
    wbMenuExtras,
    wbMenuServiceMenu,
    wbMenuHelp,
    wbMenuVersion,
    wbSearchTitle,
    wbFilterTitle,
    wbStatusFolder,
    wbStatusSuppliers,
    wbStatusArticlesOfSupplier,
    wbStatusArticlesInAll,
    wbStatusArticlesCounting,
    wbStatusVcs,
    wbVcsOff,
    wbVcsClient,
    wbVcsServer,
    wbNotFound,
    wbFound,
    wbNoFolder,
    wbNoMasterData,
    wbDamagedFile,
    wbColNumber,
    wbColDescription,
    wbColPartKind,
    wbColUnit,
    wbColPrice,
    wbColWeight,
    wbColOrderNumber,
    wbColStatus,
    wbColColour,
    wbColBarLength,
    wbColSupplier,
    wbStatusActive,
    wbStatusDeleted,
    wbStatusHidden,
    wbStatusDevelopment,
    wbStatusSystem,
    wbUnitMetre,
    wbUnitPiece,
    wbLoadingArticles,
    wbCountingArticles,
    wbVersionCaption,
    wbNoArticles,
    wbNotWellFormed,
    wbPartialRecord,
    wbBadRecord,
    wbStatusSupplier,
    wbStatusArticleOfSupplier,
    wbStatusArticleInAll,
    wbNoPreview,
    wbCancel,
    wbKeyCtrl,
    wbKeyShift,
    wbKeyAlt,
    wbSuppliersUnreadable,
    wbDamagedDrawing,
    wbDamagedArchiveDrawing,
    wbDamagedArchive,
    wbNoSupplierShown,
    wbStatusSuppliersShown,
    wbMenuSortArticles,
    wbMenuSortColours,
    wbSortAscending,
    wbSortDescending,
    wbCopy,
    wbCopyNumber,
    wbCopyingRows,
    wbUnreadableFolder,
    wbReadOnlyMasterData,
    wbReadOnlyNotWritable,
    wbReadOnlyNoExclusiveCreate,
    wbUnreachableFile,
    // The part kinds follow at wbPartKindBase + kind.
    wbPartKindBase = 52100,
};

constexpr int kWbTextGroup = 99;

// The text in the program language with %1..%3 filled in.
QString WbText(int id, const QString& p1 = QString(), const QString& p2 = QString(),
               const QString& p3 = QString());
// The German original (for tests and the translation files).
QString WbGermanText(int id);
// Numbers in the texts are written the way the program language writes them.
QLocale WbLocale();
// Texts are ordered as the program language orders them, without regard to case, and the
// numbers in them by their values ("Profil 3" before "Profil 29").
QCollator WbCollator();
// The collation keys of many texts in one block, ordered as WbCollator() in that locale orders
// the texts: each key made once and compared as bytes, with no object of its own per text.
class TWbSortKeys {
public:
    explicit TWbSortKeys(const QLocale& locale = WbLocale());
    ~TWbSortKeys();
    TWbSortKeys(const TWbSortKeys&) = delete;
    TWbSortKeys& operator=(const TWbSortKeys&) = delete;
    void Reserve(size_t count);
    // The next text's key.
    void Add(QStringView text);
    // The next text is the same as text i.
    void Repeat(size_t i);
    // Below 0, 0 or above as text a orders before, with or after text b.
    int Compare(size_t a, size_t b) const;

private:
    struct TKey {
        size_t at;
        uint32_t size;
    };
    void Grow(size_t room);
    UCollator* fCollator = nullptr;
    // In the C locale, which ICU does not know, Qt's own keys.
    QCollator fQt;
    std::vector<QCollatorSortKey> fQtKeys;
    std::unique_ptr<uint8_t[]> fBytes;
    size_t fUsed = 0, fCapacity = 0;
    std::vector<TKey> fKeys;
};
// The text for a count: the singular's id for one, else the plural's (%1 the count).
QString WbCountText(int count, int singular, int plural, const QString& p2 = QString());
// Puts the key names of the menus' shortcuts ("Strg+F") into the program language.
void InstallWbShortcutTexts();
