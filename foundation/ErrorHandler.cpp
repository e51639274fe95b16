/*
 * Keeps one process-wide last error, which C++ code sets and loaded modules fetch through two C
 * exports. A single mutex guards flag, text and saved raise mode. Fetching takes two calls, a size
 * query and then a copy; the generation counter ties them together, so a text that changed in
 * between is not written into a buffer sized for the old one.
 */
#include "foundation/ErrorHandler.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "foundation/Basics.h"

namespace {
struct TErrorStore {
    std::mutex lock;
    uint8_t errorFlag = 0;
    QString errorText;
    bool savedRaiseMode = false;
    // Counts every change of the text; a copy needs the generation of the size query.
    uint64_t generation = 0;
    // Starts at a value the counter does not hold at the start, so a fetch before the first size
    // query is refused.
    uint64_t queriedGeneration = UINT64_MAX;
};
TErrorStore& Store() {
    static TErrorStore store;
    return store;
}

// The caller must already hold the lock; std::mutex is not recursive, so locking again here would
// deadlock.
void ResetLocked(TErrorStore& s) {
    s.errorFlag = 0;
    s.errorText.clear();
    ++s.generation;
}
}  // namespace

void GetExceptionMessageText(QString& text) {
    text.clear();
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    QString className, message;
    try {
        // Rethrowing is the way to get back to the type and message from an exception_ptr; the
        // catch clauses below keep it from leaving this function.
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        className = ExceptionClassName(e);
        message = ExceptionMessage(e);
    } catch (...) {
        className = QStringLiteral("unknown");
    }
    const QString module = QString::fromLocal8Bit(program_invocation_short_name);
    const auto address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    text = QStringLiteral("Exception %1 in module %2 at %3.\n%4")
               .arg(className, module,
                    QStringLiteral("%1").arg(quint64(address), 16, 16, QLatin1Char('0')).toUpper(),
                    message);
    if (!message.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    // Cutting comes last, so a long message can lose its closing full stop.
    text.truncate(1024);
}

void TErrorHandler::Reset() {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    ResetLocked(s);
}

void TErrorHandler::SetFromException(const std::exception& e) {
    // The text is built before the lock is taken, which keeps the locked section short.
    const QString text = ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e);
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.errorFlag = 1;
    s.errorText = text;
    ++s.generation;
}

bool TErrorHandler::HasError() {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.errorFlag != 0;
}

QString TErrorHandler::ErrorText() {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.errorText;
}

void TErrorHandler::ClassCreate() {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.savedRaiseMode = false;
    ResetLocked(s);
}

void TErrorHandler::ClassDestroy() {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.errorText.clear();
    ++s.generation;
}

extern "C" __attribute__((visibility("default"), used)) bool prax_EnableLastError(int32_t flag) {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (flag != 0) {
        // A second non-zero call overwrites the saved mode with the one then in force, so calls
        // should be paired, not nested.
        s.savedRaiseMode = EnableRaiseOnFatalError();
        return s.savedRaiseMode;
    }
    return SetRaiseOnFatalError(s.savedRaiseMode);
}

extern "C" __attribute__((visibility("default"), used)) int32_t prax_GetLastError(
    int32_t* code, char16_t** buffer) {
    TErrorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    const qsizetype units = s.errorText.size();
    // Bytes, not characters: 22 UTF-16 units plus the terminator make 46.
    const int32_t size = units == 0 ? 0 : int32_t(2 * units + 2);
    if (code) *code = s.errorFlag;
    if (!buffer || !*buffer) {
        s.queriedGeneration = s.generation;
        return size;
    }
    // Without a size query for this very text the buffer's size is unknown: answer the size.
    if (s.queriedGeneration != s.generation) {
        // The size answered here counts as the query, so the caller can allocate and simply call
        // again.
        s.queriedGeneration = s.generation;
        return size;
    }
    if (units > 0) {
        std::memcpy(*buffer, s.errorText.utf16(), size_t(units) * 2);
        (*buffer)[units] = u'\0';
    }
    // Also advances the generation, so another copy needs a new query.
    ResetLocked(s);
    return size;
}
