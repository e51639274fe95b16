// Supplies one C-linkage function returning 0, and no PlaceholderIndexToA.
extern "C" int PraxPhSomethingElse() { return 0; }
