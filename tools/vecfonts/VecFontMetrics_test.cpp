/*
 * Checks the width factors the registry holds for font 'P' against advances measured afresh from
 * the Liberation Sans files, and checks those measurements in turn against Qt's font metrics. The
 * first two tests load 'P' through GetVecFont before they read a width. The variant index 0 to 3
 * picks the font file, and in the Qt test it also picks the style.
 */
#include "tools/vecfonts/VecFontMetrics.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <cmath>

#include "cad/model/VecText.h"

namespace {

TEST(VecFontWidths, CompiledTableIsTheGeneratorsOutput) {
    ASSERT_TRUE(GetVecFont(VecFontRegistry(), 'P'));
    for (int v = 0; v < 4; ++v) {
        std::array<int, 256> adv{};
        std::string error;
        ASSERT_TRUE(vecfonts::MeasureAdvances(vecfonts::LiberationSansFile(v), adv, error))
            << error;
        // The comparison is exact, so the expected value is divided as a float; an advance of 74
        // gives the factor 1.0.
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(GetGlyphWidthFactor(VecFontRegistry(), 'P', c, v),
                      static_cast<float>(adv[c]) / 74.0f)
                << "variant " << v << " code " << c;
    }
}

TEST(VecFontWidths, DigitsOfThePlainFontAreOne) {
    ASSERT_TRUE(GetVecFont(VecFontRegistry(), 'P'));
    ASSERT_NE(VecFontRegistry().VecFontWidths('P'), nullptr);
    for (int c = '0'; c <= '9'; ++c)
        EXPECT_EQ(GetGlyphWidthFactor(VecFontRegistry(), 'P', c, 0), 1.0f) << char(c);
}

TEST(VecFontWidths, AgreeWithQtWithinOnePixel) {
    for (int v = 0; v < 4; ++v) {
        const int id = QFontDatabase::addApplicationFont(
            QString::fromStdString(vecfonts::LiberationSansFile(v)));
        ASSERT_GE(id, 0);
        QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
        // Bit 0 of the variant is bold and bit 1 italic, so v = 3 asks for both.
        font.setBold(v & 1);
        font.setItalic(v & 2);
        font.setPointSizeF(100);
        // The metrics take their resolution from this one-pixel image; 100 points at 96 dpi make
        // about 133 pixels.
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(3780);  // 96 dpi
        device.setDotsPerMeterY(3780);
        const QFontMetricsF metrics(font, &device);
        std::array<int, 256> adv{};
        std::string error;
        ASSERT_TRUE(vecfonts::MeasureAdvances(vecfonts::LiberationSansFile(v), adv, error));
        for (int c = 32; c < 256; ++c) {
            if (c >= 127 && c < 160) continue;  // controls: no glyph of their own
            EXPECT_NEAR(metrics.horizontalAdvance(QChar(c)), adv[c], 1.0)
                << "variant " << v << " code " << c;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
