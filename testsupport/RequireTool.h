#pragma once
// REQUIRE_TOOL: a test that compares against an outside program finds it on PATH or does not
// run. On CI (CI=true) a missing program is a failure, since tools/deps.sh installs them all;
// elsewhere the test is skipped, naming what is missing.

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <cstring>

inline bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// Ends the test (or its SetUp) for want of an outside program: failed on CI, else skipped.
#define MISSING_TOOL(reason)                                                  \
    do {                                                                      \
        if (OnCi()) GTEST_FAIL() << reason << " (tools/deps.sh installs it)"; \
        GTEST_SKIP() << reason;                                               \
    } while (false)

// Declares `const QString var` with the program's path; ends the test when it is missing.
#define REQUIRE_TOOL(var, program)                                               \
    const QString var = QStandardPaths::findExecutable(QStringLiteral(program)); \
    if (var.isEmpty()) MISSING_TOOL(program " is not installed")
