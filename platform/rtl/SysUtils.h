#pragma once
// The run-time library's exception family and the small object base the framework builds on.

#include <QByteArray>
#include <QString>
#include <exception>

// Base of objects that lists may own (TStringList objects, owning lists).
class TObject {
public:
    virtual ~TObject() = default;
};

// The run-time library's exception: a message text and the class name that reports show.
class Exception : public std::exception {
public:
    explicit Exception(QString message = QString()) : fMessage(std::move(message)) {}
    ~Exception() override = default;

    const QString& Message() const { return fMessage; }
    void SetMessage(const QString& message) {
        fMessage = message;
        fWhat.clear();
    }
    // The Delphi class name ("EConvertError"), used where texts are built from it.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override;

private:
    QString fMessage;
    mutable QByteArray fWhat;
};

// Declares an exception class that keeps its Delphi name for ClassName().
#define KARVELL_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
        QString ClassName() const override { return QStringLiteral(#Name); }   \
    }

KARVELL_DECLARE_EXCEPTION(EAbort, Exception);
KARVELL_DECLARE_EXCEPTION(EConvertError, Exception);
KARVELL_DECLARE_EXCEPTION(EArgumentException, Exception);
KARVELL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
KARVELL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KARVELL_DECLARE_EXCEPTION(EInvalidPointer, Exception);
KARVELL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
KARVELL_DECLARE_EXCEPTION(ENotImplemented, Exception);
KARVELL_DECLARE_EXCEPTION(EListError, Exception);
KARVELL_DECLARE_EXCEPTION(EStringListError, Exception);
KARVELL_DECLARE_EXCEPTION(ERangeError, Exception);
KARVELL_DECLARE_EXCEPTION(EIntOverflow, Exception);
KARVELL_DECLARE_EXCEPTION(EZeroDivide, Exception);
KARVELL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
KARVELL_DECLARE_EXCEPTION(EOSError, Exception);
// A picture of an unknown format or bytes that do not decode.
KARVELL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
KARVELL_DECLARE_EXCEPTION(EInOutError, Exception);
KARVELL_DECLARE_EXCEPTION(EStreamError, Exception);
KARVELL_DECLARE_EXCEPTION(EReadError, EStreamError);
KARVELL_DECLARE_EXCEPTION(EWriteError, EStreamError);
KARVELL_DECLARE_EXCEPTION(EFilerError, EStreamError);
KARVELL_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
KARVELL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
KARVELL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
KARVELL_DECLARE_EXCEPTION(EEncodingError, Exception);
KARVELL_DECLARE_EXCEPTION(EVariantError, Exception);
KARVELL_DECLARE_EXCEPTION(EPropertyError, Exception);
KARVELL_DECLARE_EXCEPTION(EThread, Exception);
KARVELL_DECLARE_EXCEPTION(EMonitorLockException, Exception);

// The class name of a caught exception: ours give their Delphi name, others a C++ one.
QString ExceptionClassName(const std::exception& e);
// The message of a caught exception: ours give Message(), others what().
QString ExceptionMessage(const std::exception& e);
