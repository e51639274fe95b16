# Sources compiled on their own in unity builds: each defines a file-local name that another
# source of its folder defines too. Listed as folder/file.cpp.
set(KARVELL_UNITY_SKIP
)
