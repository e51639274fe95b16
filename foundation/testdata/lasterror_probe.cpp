// A module loaded into the program: it reaches the program's last-error exports the way an
// outside caller does, through the symbols the program binary exports.

#include <cstdint>
#include <cstdlib>

extern "C" {
bool prax_EnableLastError(int32_t flag);
int32_t prax_GetLastError(int32_t* code, char16_t** buffer);

bool probe_enable(int32_t flag) { return prax_EnableLastError(flag); }

// The size query: a null buffer pointer.
int32_t probe_size(int32_t* code) {
    char16_t* none = nullptr;
    return prax_GetLastError(code, &none);
}

// The second call with a buffer of the queried size; the buffer is the caller's to free.
int32_t probe_fetch(int32_t* code, char16_t* buffer) { return prax_GetLastError(code, &buffer); }
}
