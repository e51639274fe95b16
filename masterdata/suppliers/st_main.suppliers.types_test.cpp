/*
 * Checks the supplier key rules, the display texts with the packed record size, and the text cache
 * under concurrent use. The first two tests compare fixed inputs with expected results, while the
 * last lets several threads write and read the same cache.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "masterdata/suppliers/st_main.suppliers.types.h"

TEST(SupplierTypes, KeysAndTheirDisplay) {
    struct Case {
        QByteArray key;
        // "NULL" is refused because the key keeps three bytes and becomes "NUL", while "NU" is
        // shorter and matches no reserved name.
        bool valid;
    } cases[] = {{"NUL", false}, {"nul", true},  {"", false},   {"CON", false},  {"PRN", false},
                 {"AUX", false}, {"HUD", false}, {"TSB", true}, {"NULL", false}, {"NU", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSupplierKeyValid(tStHerstKey(c.key)), c.valid) << c.key.constData();
    EXPECT_EQ(SupplierKeyForDisplay(IndependentSupplierKey()), QStringLiteral("HUD"));
    EXPECT_EQ(SupplierKeyForDisplay(tStHerstKey("TSBX")), QStringLiteral("TSB"));
}

TEST(SupplierTypes, DisplayTexts) {
    EXPECT_EQ(BodyText(TBody::OchreClay), QStringLiteral("Ocker/Lehm"));
    EXPECT_EQ(BodyText(TBody(12)), QString());
    EXPECT_EQ(GasketText(TGasket::Ocker), QStringLiteral("Ocker"));
    EXPECT_EQ(GasketText(TGasket::Cremewhite), QStringLiteral("Cremeweiß"));
    EXPECT_EQ(SurfaceStructureText(5), QStringLiteral("Uni"));
    EXPECT_EQ(SurfaceStructureText(0), QString());
    // Packing leaves no padding: 2 + 1 + 2 bytes give 5.
    EXPECT_EQ(sizeof(TSupplierSystem), 5u);
}

TEST(SupplierTypes, TextCacheServesManyThreads) {
    TTranslatedTextCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                // All threads use the same 50 keys, and a key has the same text in each of them,
                // so a hit must match whichever thread wrote last.
                const QByteArray key = QByteArray::number(i % 50);
                cache.StoreText(key, QStringLiteral("Text ä %1").arg(i % 50));
                QString text;
                if (cache.TryGetText(key, text) && text != QStringLiteral("Text ä %1").arg(i % 50))
                    ADD_FAILURE() << t;
            }
        });
    // The threads hold a reference to the cache, so they must end before it goes out of scope.
    for (auto& th : threads) th.join();
    QString text;
    EXPECT_FALSE(cache.TryGetText("none", text));
}
