#pragma once
// TestPaths: where a test program finds its fixtures and the programs the build made for it.
// The build writes them beside the program (<program>.paths, one NAME=VALUE a line) instead of
// compiling them in, so no absolute path of a work tree enters a compile command and another
// clone's compiler cache still serves.

#include <QString>

// The value of NAME: from the environment when set there (shared fixtures kept elsewhere), else
// from the file; a test program whose file lacks it stops with a message.
QString TestPath(const char* name);
// The testdata folder beside the test's sources, and the fixtures shared between projects.
inline QString TestData() { return TestPath("KARVELL_TESTDATA"); }
inline QString SharedTestData() { return TestPath("KARVELL_SHARED_TESTDATA"); }
