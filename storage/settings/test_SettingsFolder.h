/*
 * Gives a test its own temporary program folder and puts the process-wide state it changes back
 * afterwards, so a test reads and writes settings files there and can check the collected
 * warnings.
 */
#pragma once
// Tests: a program folder with "./pref/" and a local working folder for the settings files;
// the warnings the settings show are collected instead.

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/fkxml.h"

class TSettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fOldDir = QDir::currentPath();
        // The folder becomes current first, because pref/0 below is a relative path.
        QDir::setCurrent(fFolder.Path());
        QDir().mkpath("pref/0");
        SetPathLocTmp(fFolder.File("loc"));
        SetCompanyNumber(0);
        fOldHook =
            SetShowMessageDlgHook([this](const QString& t, int type, const QString& key, bool) {
                fWarnings << t;
                EXPECT_EQ(type, 0);
                EXPECT_TRUE(key.isEmpty());
                return 1;
            });
        ResetSettingsXmlForTests();
    }
    void TearDown() override {
        ResetSettingsXmlForTests();
        // The hook captures this fixture, so the former one must be back before the fixture is
        // destroyed.
        SetShowMessageDlgHook(fOldHook);
        SetPathLocTmp(QString());
        QDir::setCurrent(fOldDir);
    }
    QString Glb() const { return fFolder.File("pref/FKGLB.XML"); }
    QString Usr() const { return fFolder.File("pref/0/FKUSER.XML"); }
    QString Local(const QString& name) const { return fFolder.File("loc/settings/0/" + name); }
    // Wraps the body in one root element: Doc("r", "<a/>") gives the declaration followed by
    // <r><a/></r>.
    static QByteArray Doc(const char* root, const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + QByteArray(root) + ">" + body +
               "</" + root + ">";
    }

    TTestFolder fFolder;
    QString fOldDir;
    TShowMessageDlgHook fOldHook;
    QStringList fWarnings;
};
