#pragma once
// ContextHelpIF: the context help of the framework's forms. A sized form asks the container for
// an IContextHelpIF when the user presses F1 and hands it the form and the form's processor,
// which shows the waiting, the failure and the help document. The program registers none;
// without one F1 does nothing.

#include <QObject>
#include <QString>
#include <memory>

#include "platform/rtl/Guid.h"

class IContextHelpProcessor {
public:
    virtual ~IContextHelpProcessor() = default;
    // Fetching the help begins and ends (success False: the help is not available now).
    virtual void HelpRequestStarted() = 0;
    virtual void HelpRequestFinished(bool success, int reserved) = 0;
    // Answers whether the address was handed on to be opened.
    virtual bool OpenHelpDocument(const QString& address) = 0;
};

class IContextHelpIF {
public:
    static constexpr TGUID IID{
        0x3D6F2B7A, 0x91C4, 0x4E58, {0xB2, 0x0D, 0x6A, 0x1F, 0x83, 0xC9, 0x47, 0x1E}};
    virtual ~IContextHelpIF() = default;
    // Shows the help of the form, reporting through the processor.
    virtual void ShowContextHelp(QObject* form,
                                 const std::shared_ptr<IContextHelpProcessor>& processor) = 0;
};
