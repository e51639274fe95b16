#pragma once
// Writes enhanced and old-style metafiles record by record from the format's public
// description, for the player tests and seeds.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>

class TEmfWriter {
public:
    static QByteArray I32(std::initializer_list<int32_t> values) {
        QByteArray b;
        for (int32_t v : values) b.append(reinterpret_cast<const char*>(&v), 4);
        return b;
    }
    static QByteArray I16(std::initializer_list<int16_t> values) {
        QByteArray b;
        for (int16_t v : values) b.append(reinterpret_cast<const char*>(&v), 2);
        return b;
    }
    static QByteArray F32(std::initializer_list<float> values) {
        QByteArray b;
        for (float v : values) b.append(reinterpret_cast<const char*>(&v), 4);
        return b;
    }
    static QByteArray Utf16(const QString& s) {
        QByteArray b(reinterpret_cast<const char*>(s.utf16()), int(s.size()) * 2);
        return b;
    }

    void Rec(uint32_t type, QByteArray payload) {
        while (payload.size() % 4) payload.append('\0');
        fBody += I32({int32_t(type), int32_t(8 + payload.size())}) + payload;
        ++fRecords;
    }

    // A picture whose frame is w x h in 0.01 mm on a reference device of 1 pixel per mm.
    QByteArray Finish(int frameW, int frameH) {
        Rec(14, I32({0, 16, 20}));  // EOF: no palette
        QByteArray header = I32(
            {0, 0, frameW / 100, frameH / 100, 0, 0, frameW - 1, frameH - 1, 0x464D4520, 0x10000});
        const int32_t total = 108 + int32_t(fBody.size());
        header += I32({total, fRecords + 1});
        header += I16({16, 0});
        header += I32({0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 100000, 100000});
        return I32({1, 108}) + header + fBody;
    }

private:
    QByteArray fBody;
    int32_t fRecords = 0;
};

class TWmfWriter {
public:
    void Rec(uint16_t fn, QByteArray params) {
        if (params.size() % 2) params.append('\0');
        const int32_t words = 3 + int32_t(params.size()) / 2;
        fBody += TEmfWriter::I32({words}) + TEmfWriter::I16({int16_t(fn)}) + params;
        fMax = std::max(fMax, words);
    }
    // With a placeable header whose box is (0, 0) .. (w, h) at inch units per inch.
    QByteArray Finish(int16_t w, int16_t h, int16_t inch) {
        Rec(0, QByteArray());
        QByteArray placeable = TEmfWriter::I32({int32_t(0x9AC6CDD7u)}) +
                               TEmfWriter::I16({0, 0, 0, w, h, inch, 0, 0, 0});
        const int32_t words = 9 + int32_t(fBody.size()) / 2;
        QByteArray header = TEmfWriter::I16({1, 9, 0x300}) + TEmfWriter::I32({words}) +
                            TEmfWriter::I16({16}) + TEmfWriter::I32({fMax}) + TEmfWriter::I16({0});
        return placeable + header + fBody;
    }

private:
    QByteArray fBody;
    int32_t fMax = 3;
};
