#include <gtest/gtest.h>

#include "cad/model/CAD.Routines.h"
#include "cad/model/barcode.h"
#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"

TEST(CadRoutines, PatternIndexOfEveryMaskAndSolid) {
    for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(GetPatternIndex(int32_t(CadPatternTable[i])), i);
    EXPECT_EQ(GetPatternIndex(-1), 3);
    EXPECT_EQ(GetPatternIndex(0x00FFFFFF), 5);
    EXPECT_EQ(GetPatternIndex(int32_t(0xAAAAAAAA)), 9);
}

TEST(CadRoutines, UnknownPatternIsReported) {
    TErrorReports reports;
    EXPECT_EQ(GetPatternIndex(0x12345678), 3);
    EXPECT_EQ(reports.LastText(), "GetCadEnt: unbekanntes Patternmuster:12345678");
}

TEST(CadRoutines, SystemFillBuiltInTableAndProvider) {
    struct Case {
        int32_t type;
        int32_t colour;
        int32_t fill;
        float dist;
    };
    const Case cases[] = {{28, 0, 0, 0},     {29, 2, 0, 0},     {31, 8, 0, 0},  {40, 10, 10, 1.5f},
                          {51, 10, 7, 1.5f}, {64, 10, 7, 2.5f}, {43, 13, 0, 0}, {39, 14, 18, 15.0f},
                          {41, 0, 0, 0},     {68, 15, 0, 0},    {69, 0, 0, 0}};
    TMaterialDarstellung info;
    for (const auto& c : cases) {
        GetSystemFillInfo(c.type, false, info);
        EXPECT_EQ(int32_t{info.Farbe}, c.colour) << c.type;
        EXPECT_EQ(int32_t{info.Fuellung}, c.fill) << c.type;
        EXPECT_FLOAT_EQ(float{info.filldist}, c.dist) << c.type;
        EXPECT_FALSE(bool{info.valid});
    }
    SetSystemFillProvider([](int32_t t, TMaterialDarstellung& i) {
        if (t == 30) {
            i.valid = true;
            i.Farbe = 99;
        }
    });
    GetSystemFillInfo(30, false, info);
    EXPECT_TRUE(bool{info.valid});
    EXPECT_EQ(int32_t{info.Farbe}, 99);
    GetSystemFillInfo(30, true, info);  // skipping the provider gives the table
    EXPECT_EQ(int32_t{info.Farbe}, 11);
    GetSystemFillInfo(31, false, info);  // provider left it invalid
    EXPECT_EQ(int32_t{info.Farbe}, 8);
    SetSystemFillProvider(nullptr);
}

TEST(CadRoutines, BarcodeTakesRatioFromHook) {
    EXPECT_DOUBLE_EQ(TBarcode().FRatio, 2.0);
    SetBarcodeRatioHook([] { return 2.5; });
    TBarcode b;
    SetBarcodeRatioHook(nullptr);
    EXPECT_DOUBLE_EQ(b.FRatio, 2.5);
    EXPECT_EQ(b.FTyp, bcCodeEAN13);
    EXPECT_EQ(b.FModul, 1);
}
