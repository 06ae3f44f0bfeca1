#pragma once
// The failure family of the toolkit-free layers. Messages are fixed texts where the program
// defines them; callers match on the type, users read the message.
#include <stdexcept>
#include <string>

namespace zapic {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EInvalidGraphic : public Exception { using Exception::Exception; };
// A picture whose content names a format this program knows of but cannot show (FormatName()
// says which), and a file whose content is of no picture format known here.
class EUnsupportedGraphicFormat : public EInvalidGraphic {
public:
    EUnsupportedGraphicFormat(const std::string& formatName, const std::string& message)
        : EInvalidGraphic(message), formatName_(formatName) {}
    const std::string& FormatName() const { return formatName_; }

private:
    std::string formatName_;
};
class EUnknownGraphicFormat : public EInvalidGraphic { using EInvalidGraphic::EInvalidGraphic; };
class EInvalidGraphicOperation : public Exception { using Exception::Exception; };
class EOutOfResources : public Exception { using Exception::Exception; };
class EOutOfMemory : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
// A silent failure: unwinds an operation without any message being shown.
class EAbort : public Exception { using Exception::Exception; };

// "Cannot open file %s" / "Cannot create file %s" with the file name put in.
std::string FormatMessage(const std::string& pattern, const std::string& argument);
[[noreturn]] void ThrowOpenError(const std::string& fileName);
[[noreturn]] void ThrowCreateError(const std::string& fileName);

} // namespace zapic
