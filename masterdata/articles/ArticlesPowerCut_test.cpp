// The article file under a power cut at points of its writes (an insert, a delete, an
// update, an append and a sort, each in a write session of its own, acknowledged when the
// session closed), in both file modes: the next reader and the next writer find the records of
// the last acknowledged session or of a later one, every record whole and once.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/test_ErrorReports.h"
#include "masterdata/articles/StammWrite.h"
#include "masterdata/articles/test_KfmFixture.h"
#include "platform/win/test_PowerCut.h"
#include "storage/files/RecordJournal.h"

namespace {

using TRecords = std::vector<QByteArray>;

TRecords RecordsOf(tStammFile& f) {
    TRecords records;
    QByteArray r(f.RSize, '\0');
    for (int32_t n = 1, count = f.GetSize(); n <= count; ++n) {
        f.ReadEnt(n, r.data());
        records.push_back(r);
    }
    return records;
}

// The records as a reader and then the next writer find them; what went wrong, or nothing.
QString ReadAsReaderAndWriter(const QString& folder, TRecords& asReader, TRecords& asWriter) {
    TErrorReports reports;
    try {
        tFileKfm reader(folder);
        reader.Open();
        asReader = RecordsOf(reader);
        reader.Close();
        tFileKfm writer(folder);
        writer.IgnoreBackup = true;
        writer.OpenRW();
        writer.Close();
        writer.Open();
        asWriter = RecordsOf(writer);
        writer.Close();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return reports.Count() ? QStringLiteral("reported: ") + reports.LastText() : QString();
}

class ArticlesPowerCut : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseMMF = GetParam(); }
    void TearDown() override {
        UseMMF = true;
        detail::SetRecordMoveChunkBytes(detail::kRecordMoveChunkBytes);
    }
};

TEST_P(ArticlesPowerCut, EveryAcknowledgedSessionOutlivesACutAndEveryRecordIsWholeAndOnce) {
    std::optional<KfmFixture> kfm(std::in_place);
    tFileKfm& f = *kfm->file;
    f.IgnoreBackup = true;
    f.OpenRW();
    for (int i = 0; i < 30; ++i) {
        tStKfm r = KfmFixture::Record(QByteArray("B") + QByteArray::number(100 + 2 * i));
        r.Gewicht = float(i);
        kfmwrite::AddEnt(f, &r);
    }
    f.Close();
    // Chunks of a few records: the insert keeps and moves several.
    detail::SetRecordMoveChunkBytes(4 * f.RSize);
    std::vector<TRecords> states{RecordsOf(f)};
    f.Close();

    TPowerCut cut(kfm->dir.Path());
    const auto session = [&](const std::function<void()>& write) {
        f.OpenRW();
        write();
        f.Close();
        cut.Acknowledge();
        states.push_back(RecordsOf(f));
        f.Close();
    };
    session([&] {
        tStKfm r = KfmFixture::Record("B105");
        r.Gewicht = 100;
        kfmwrite::SortinEnt(f, &r);
    });
    session([&] { kfmwrite::DeleteEnt(f, 20); });
    session([&] {
        tStKfm r{};
        f.ReadEnt(7, &r);
        r.Gewicht = 200;
        kfmwrite::WriteEnt(f, 7, &r);
    });
    session([&] {
        tStKfm r = KfmFixture::Record("A000");
        kfmwrite::AddEnt(f, &r);
    });
    session([&] { kfmwrite::SortFile(f); });
    ASSERT_EQ(states.back().size(), 31u);
    ASSERT_EQ(states.back().front().left(5), states[4].back().left(5)) << "sorted to the front";

    TTestFolder disks;
    const QStringList faults = cut.ForEachCut(
        disks.File(QStringLiteral("disk")), [&](const QString& folder, int acknowledged) {
            TRecords asReader, asWriter;
            const QString fault = ReadAsReaderAndWriter(folder, asReader, asWriter);
            if (!fault.isEmpty()) return fault;
            const auto seen = [&](const TRecords& r) {
                return std::find(states.begin() + acknowledged, states.end(), r) != states.end();
            };
            if (!seen(asReader))
                return QStringLiteral("a reader finds %1 records").arg(asReader.size());
            if (!seen(asWriter))
                return QStringLiteral("the writer finds %1 records").arg(asWriter.size());
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << cut.Told(faults);
}

INSTANTIATE_TEST_SUITE_P(BothModes, ArticlesPowerCut, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "RecordFile"; });

}  // namespace
