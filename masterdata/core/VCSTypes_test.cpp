#include "masterdata/core/VCSTypes.h"

#include <gtest/gtest.h>

#include "storage/xml/QuorXmlSax.h"

TEST(VCSTypes, UpdateForChange) {
    struct Case {
        uint8_t mode;
        bool isNew;
        int32_t server;
        int32_t wantServer, wantLocal;
        int wantStatus;
    } cases[] = {
        {2, false, 7, 8, 8, vs_changedonserver},
        {2, true, 7, 1, 1, vs_changedonserver},
        {1, true, 7, 0, 1, vs_new},
        {1, false, 7, 7, 8, vs_changed},
        {0, false, 7, 7, 0, vs_invalid},
        {0, true, 7, 0, 0, vs_invalid},
    };
    for (const Case& c : cases) {
        VCSMode = c.mode;
        tVCSRec r{};
        r.revisionserver = c.server;
        UpdateVCSRecForChange(r, c.isNew);
        EXPECT_EQ(int32_t(r.revisionserver), c.wantServer) << int(c.mode) << c.isNew;
        EXPECT_EQ(int32_t(r.revisionlocal), c.wantLocal) << int(c.mode) << c.isNew;
        EXPECT_EQ(int(r.status), c.wantStatus) << int(c.mode) << c.isNew;
    }
    VCSMode = 0;
    EXPECT_FALSE(IsVCSModeActive());
}

TEST(VCSTypes, StatusTexts) {
    const char* texts[] = {"invalid",         "new",       "locked",  "changed",
                           "changedonserver", "committed", "updated", "tobereverted"};
    for (uint8_t s = 0; s < 8; ++s) EXPECT_EQ(VCSStatusToStr(s), QString::fromLatin1(texts[s]));
    EXPECT_TRUE(VCSStatusToStr(9).isEmpty());
    EXPECT_EQ(VCSNameKfmCad, QStringLiteral("KFMCAD.DAT"));
}

TEST(VCSTypes, XmlElement) {
    TVCSStammXmlHandler h;
    h.Data().revisionserver = 3;
    EXPECT_TRUE(h.Read(QStringLiteral("VCS"), {}));
    EXPECT_EQ(int32_t(h.Data().revisionserver), 0);
    EXPECT_TRUE(h.Read(QStringLiteral("vcs"),
                       {{QStringLiteral("status"), QStringLiteral("5")},
                        {QStringLiteral("REVISIONLOCAL"), QStringLiteral("x")},
                        {QStringLiteral("RevisionServer"), QStringLiteral("12abc")}}));
    EXPECT_EQ(int(h.Data().status), int(vs_committed));
    EXPECT_EQ(int32_t(h.Data().revisionlocal), 0);
    EXPECT_EQ(int32_t(h.Data().revisionserver), 12);
    EXPECT_FALSE(h.Read(QStringLiteral("VCSX"), {}));
    EXPECT_EQ(int32_t(h.Data().revisionserver), 12);

    TQuorEventWriter w;
    h.Data().revisionlocal = 4;
    h.Write(w);
    EXPECT_EQ(w.Buffer(),
              QStringLiteral("<VCS STATUS=\"5\" REVISIONSERVER=\"12\" REVISIONLOCAL=\"4\"/>"));
}
