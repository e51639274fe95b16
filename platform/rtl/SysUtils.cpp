/*
 * Gives reports one way to name and describe both the framework's exceptions and foreign ones.
 */
#include "platform/rtl/SysUtils.h"

#include <typeinfo>

const char* Exception::what() const noexcept {
    // The UTF-8 copy is kept in the object so the returned pointer outlives this call.
    if (fWhat.isEmpty()) fWhat = fMessage.toUtf8();
    return fWhat.constData();
}

QString ExceptionClassName(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->ClassName();
    return QString::fromLatin1(typeid(e).name());
}

QString ExceptionMessage(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
    return QString::fromUtf8(e.what());
}
