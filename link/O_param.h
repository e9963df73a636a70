#pragma once
// The command dictionary: command kinds of the program, their wire codes, lengths and names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stationlink {

struct tCommand {
    std::string name;
    std::uint8_t kind = 0;
    std::uint8_t code = 0;
    std::uint16_t n = 0; // the frame's length field: code plus data
    // Kept with the record only; a queued command carries its own expected answer.
    std::uint8_t answer = 0;
};

// One program's dictionary: its table (lookups take the first match) and how its kinds split.
struct Dictionary {
    std::vector<tCommand> commands;
    std::uint8_t requestCount = 0;    // records before the first answer record
    std::uint8_t lastRequestKind = 0; // kinds up to this one are requests
    std::uint8_t unknownKind = 0;     // kind of a code the table does not hold
};

Dictionary MekDictionary();
Dictionary PlimoDictionary();

inline constexpr std::uint8_t kNoIndex = 255;
// Written into the last shown code or error byte so that the next one is shown again.
inline constexpr std::uint8_t kShowAgain = 255;

class tParam {
public:
    explicit tParam(Dictionary dictionary = MekDictionary(), std::string startFolder = {});

    std::uint8_t GetKind(std::uint8_t code) const;
    std::uint8_t IndexOfKind(std::uint8_t kind) const;
    // Index of the first record of `kind` (N, name and code filled in), or kNoIndex with the
    // name "0" and N and code untouched.
    std::uint8_t GetCommand(std::uint8_t kind, std::uint16_t& n, std::string& name,
                            std::uint8_t& code) const;
    // Dictionary length of `code`, 0 when the table does not hold it.
    std::uint16_t LengthOf(std::uint8_t code) const;
    std::string GetName(std::uint8_t code) const;
    std::string GetRotationText(std::uint8_t index) const;
    std::string GetModeText(std::uint8_t index) const;

    bool IsRequestKind(std::uint8_t kind) const { return kind <= dict_.lastRequestKind; }
    bool IsUnknownKind(std::uint8_t kind) const { return kind == dict_.unknownKind; }
    std::uint8_t UnknownKind() const { return dict_.unknownKind; }
    const std::vector<tCommand>& Commands() const { return dict_.commands; }
    std::uint8_t RequestCount() const { return dict_.requestCount; }
    const std::string& StartFolder() const { return startFolder_; }
    // Start folder followed by a relative path given with Windows separators.
    std::string InStartFolder(std::string_view windowsPath) const;

    std::uint8_t lastRequestCode = 0;
    std::uint8_t lastShownAnswer = 0;
    // The panel's own display state.
    std::uint8_t motorRunning = 0;
    std::uint8_t automaticMode = 0;
    std::uint8_t rotation = 0;
    std::uint8_t lastState = 0;
    std::uint8_t lastError = 0;

private:
    const tCommand* FirstWithCode(std::uint8_t code) const;

    Dictionary dict_;
    std::string startFolder_;
};

} // namespace stationlink
