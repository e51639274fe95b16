// supplier.xml under a power cut at points of its sessions (an add, an edit, a delete, each
// closed): the next reader finds the suppliers of the last session that returned or of a later
// one, and never a torn file or none where there were some.

#include <gtest/gtest.h>

#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/test_PowerCut.h"
#include "platform/win/test_TempDir.h"

namespace {

TSupplierPtr Supplier(const char* key, const QString& description) {
    auto s = std::make_shared<TSupplier>();
    s->SetKey(key);
    s->SetDescription(description);
    return s;
}

// "KEY=description" of each supplier, in the file's order.
QStringList Suppliers(TSupplierXMLFile& f) {
    QStringList seen;
    for (int32_t i = 1; i <= f.GetSize(); ++i) {
        const auto s = std::dynamic_pointer_cast<ISupplier>(f.ReadEnt(i));
        if (!s) return {QStringLiteral("no supplier %1").arg(i)};
        seen << s->GetPrimary() + QLatin1Char('=') + s->GetDescription();
    }
    return seen;
}

TEST(SupplierPowerCut, APowerCutLeavesTheLastSavedSuppliersOrLaterOnes) {
    TTestFolder dir;
    {
        TSupplierXMLFile f(dir.Path());
        f.CreateFile();
        f.OpenRw();
        f.AddEnt(Supplier("AAA", QStringLiteral("first")));
        f.AddEnt(Supplier("CCC", QStringLiteral("third")));
        f.Close();
    }
    std::vector<QStringList> states;
    {
        TSupplierXMLFile f(dir.Path());
        states.push_back(Suppliers(f));
    }
    const std::vector<std::function<void(TSupplierXMLFile&)>> sessions = {
        [](TSupplierXMLFile& f) { f.WriteSupplier(Supplier("BBB", QStringLiteral("second"))); },
        [](TSupplierXMLFile& f) { f.WriteSupplier(Supplier("AAA", QStringLiteral("edited"))); },
        [](TSupplierXMLFile& f) {
            ASSERT_TRUE(f.FindEnt(QStringLiteral("CCC"), false));
            f.DeleteEnt(f.GetLastEnt());
        },
    };
    TPowerCut cut(dir.Path());
    for (const auto& session : sessions) {
        TSupplierXMLFile f(dir.Path());
        f.OpenRw();
        session(f);
        f.Close();
        cut.Acknowledge();
        states.push_back(Suppliers(f));
    }
    ASSERT_EQ(states.back(), QStringList({"AAA=edited", "BBB=second"}));
    TTestFolder disks;
    const QStringList faults = cut.ForEachCut(
        disks.File(QStringLiteral("disk")), [&](const QString& folder, int acknowledged) {
            TSupplierXMLFile f(folder);
            const QStringList seen = Suppliers(f);
            if (std::find(states.begin() + acknowledged, states.end(), seen) == states.end())
                return QStringLiteral("reads [%1] after %2 sessions")
                    .arg(seen.join(QLatin1String(", ")))
                    .arg(acknowledged);
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << cut.Told(faults);
}

}  // namespace
