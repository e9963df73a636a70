// The C surface of libkvint.so: each export checks its handle, takes the caller's texts,
// calls the core and copies results under the text-out convention. No exception leaves.
#pragma GCC visibility push(default)
#include "portlib/kvint.h"
#pragma GCC visibility pop

#include "platform/codec.h"
#include "portlib/device_table.h"
#include "portlib/kv_com.h"
#include "portlib/kv_text.h"
#include "portlib/parcel.h"
#include "portlib/result_codes.h"

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kvint::TKvCOM;

// A null text counts as empty, because a string_view must not be built from a null pointer. The
// view borrows the caller's memory, so it has to be used before an output is written over it.
std::string_view textIn(const char* text) {
    return text != nullptr ? text : std::string_view();
}

// Takes the address of the caller's buffer pointer; if either is null, the result is dropped
// silently. No size is passed, so the buffer must hold the text and one more byte: 5 characters
// need 6.
void textOut(char** out, std::string_view text) {
    if (out != nullptr && *out != nullptr) {
        std::memcpy(*out, text.data(), text.size());
        (*out)[text.size()] = '\0';
    }
}

// Makes a numeric output optional: a null pointer means that the caller does not want it.
template <typename T> void varOut(T* out, T value) {
    if (out != nullptr) {
        *out = value;
    }
}

// Runs an operation; anything thrown (memory exhausted) becomes the general error.
template <typename Operation> int32_t guarded(Operation operation) noexcept {
    // An exception that got out of this noexcept function would end the host process, hence the
    // catch of everything.
    try {
        return operation();
    } catch (...) {
        return KV_ERR_GENERAL;
    }
}

// Only a null handle is recognised here, and the operation is then not run. Anything else must
// come from KV_CreateCOM and not have been freed yet.
template <typename Operation> int32_t withPort(KvHandle handle, Operation operation) noexcept {
    if (handle == nullptr) {
        return KV_ERR_HANDLE;
    }
    return guarded([&] { return operation(*reinterpret_cast<TKvCOM*>(handle)); });
}

// fill calls both functions unchecked, so both must be present. The context may be null, as it is
// only handed back.
bool usable(const KvStringList* list) {
    return list != nullptr && list->clear != nullptr && list->add != nullptr;
}

// Clears first, so the new lines replace the old ones. The pointer given to add belongs to
// `lines`, so the callback must copy the text if it keeps it.
void fill(const KvStringList& list, const std::vector<std::string>& lines) {
    list.clear(list.context);
    for (const std::string& line : lines) {
        list.add(list.context, line.c_str());
    }
}

// Without a window or its post function the Poster is empty, which the searches test before
// calling it. The lambda keeps the pointer and not a copy, so the window must live until the
// search returns.
TKvCOM::Poster posterFor(const KvWindow* window) {
    if (window == nullptr || window->post == nullptr) {
        return {};
    }
    return [window](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        window->post(window->context, message, wParam, lParam);
    };
}

// Shared by the two lookups, which call it only after a row was found, so a failed lookup leaves
// the caller's outputs untouched.
void deviceRowOut(const kvint::TDeviceInfo& row, uint16_t* channelCount, uint16_t* span,
                  char** groups) {
    varOut(channelCount, row.ChannelCount);
    varOut(span, row.Span);
    textOut(groups, row.ChannelGroups); // digits and brackets only
}

} // namespace

extern "C" {

// Ownership passes to the caller, who gives the object back through KV_FreeCOM. Null means that it
// could not be created.
KvHandle KV_CreateCOM(void) {
    try {
        return reinterpret_cast<KvHandle>(std::make_unique<TKvCOM>().release());
    } catch (...) {
        return nullptr;
    }
}

// Takes the address of the handle so that it can clear the caller's variable: a second call with
// the same variable gets KV_ERR_HANDLE. Other copies of the handle are not cleared and must not be
// used again.
int32_t KV_FreeCOM(KvHandle* handle) {
    if (handle == nullptr || *handle == nullptr) {
        return KV_ERR_HANDLE;
    }
    // Destroying the object also releases a port left open.
    std::unique_ptr<TKvCOM> object(reinterpret_cast<TKvCOM*>(*handle));
    *handle = nullptr;
    return KV_OK;
}

int32_t KV_SetBaudRate(KvHandle handle, uint16_t rate) {
    return withPort(handle, [&](TKvCOM& port) { return port.SetBaudRate(rate); });
}

int32_t KV_GetBaudRate(KvHandle handle, uint16_t* rate) {
    return withPort(handle, [&](TKvCOM& port) {
        varOut(rate, port.GetBaudRate());
        return KV_OK;
    });
}

// The value lasts only until a call with a known non-zero device type, such as KV_Exchange or
// KV_GetDeviceData, puts the time-out from the device table in its place.
int32_t KV_SetTimeout(KvHandle handle, uint16_t milliseconds) {
    return withPort(handle, [&](TKvCOM& port) { return port.SetTimeout(milliseconds); });
}

int32_t KV_GetTimeout(KvHandle handle, uint16_t* milliseconds) {
    return withPort(handle, [&](TKvCOM& port) {
        varOut(milliseconds, port.GetTimeout());
        return KV_OK;
    });
}

int32_t KV_OpenCOM(KvHandle handle, const char* portName) {
    return withPort(handle, [&](TKvCOM& port) { return port.Open(textIn(portName)); });
}

int32_t KV_CloseCOM(KvHandle handle) {
    return withPort(handle, [](TKvCOM& port) { return port.Close(); });
}

// The value is written on failure too, as 0.0, so only the returned code tells a measured zero
// from an error.
int32_t KV_GetDeviceData(KvHandle handle, uint16_t deviceType, uint8_t address, uint16_t channel,
                         double* value) {
    return withPort(handle, [&](TKvCOM& port) {
        double measured = 0.0;
        const int code = port.GetDeviceData(deviceType, address, channel, measured);
        varOut(value, measured);
        return code;
    });
}

// `data` is both input and output: the request data is copied out first, then the buffer receives
// the answer, so it must be large enough for either. If the call fails before an answer has been
// received, the request data is written back unchanged.
int32_t KV_Exchange(KvHandle handle, uint16_t deviceType, uint8_t address, uint8_t command,
                    char** data) {
    return withPort(handle, [&](TKvCOM& port) {
        std::string text(data != nullptr ? textIn(*data) : std::string_view());
        const int code = port.Exchange(deviceType, address, command, text);
        textOut(data, text);
        return code;
    });
}

int32_t KV_ASCIICRCWord(const char* parcel, char** crc) {
    return guarded([&] {
        std::string text;
        const int code = kvint::ASCIICRCWord(textIn(parcel), text);
        textOut(crc, text);
        return code;
    });
}

// The core is given two bytes more than the length, so a length of 10 needs a buffer of 12. The
// sum is taken in std::size_t, where 65535 + 2 does not wrap. A null length counts as 0, and the
// count is written back afterwards.
int32_t KV_ArrayCRCWord(uint8_t* buffer, uint16_t* length, uint16_t* crc) {
    return guarded([&] {
        uint16_t count = length != nullptr ? *length : 0;
        uint16_t value = 0;
        const std::size_t room = buffer != nullptr ? std::size_t{count} + 2 : 0;
        const int code = kvint::ArrayCRCWord(std::span(buffer, room), count, value);
        varOut(length, count);
        varOut(crc, value);
        return code;
    });
}

// Unlike KV_ArrayCRCWord it only reads: the span ends at the given length, and the length is not
// written back.
int32_t KV_ArrayCRCByte(const uint8_t* buffer, uint16_t* length, uint8_t* crc) {
    return guarded([&] {
        const uint16_t count = length != nullptr ? *length : 0;
        uint8_t value = 0;
        const std::size_t room = buffer != nullptr ? count : 0;
        const int code = kvint::ArrayCRCByte(std::span(buffer, room), count, value);
        varOut(crc, value);
        return code;
    });
}

// Needs no handle, since the parcel is only built here; KV_TransmitParcel sends it.
int32_t KV_CreateRequestParcel(uint16_t deviceType, uint8_t address, uint8_t command,
                               const char* data, char** parcel) {
    return guarded([&] {
        std::string text;
        const int code =
            kvint::CreateRequestParcel(deviceType, address, command, textIn(data), text);
        textOut(parcel, text);
        return code;
    });
}

// Both outputs are written whatever the code, so they count only when it is KV_OK.
int32_t KV_AnalysisAnswerParcel(const char* answer, uint8_t* address, char** payload) {
    return guarded([&] {
        uint8_t from = 0;
        std::string text;
        const int code = kvint::AnalysisAnswerParcel(textIn(answer), from, text);
        varOut(address, from);
        textOut(payload, text);
        return code;
    });
}

int32_t KV_AutoConfigTimeout(KvHandle handle, uint16_t deviceType) {
    return withPort(handle, [&](TKvCOM& port) { return port.AutoConfigTimeout(deviceType); });
}

int32_t KV_TransmitParcel(KvHandle handle, const char* parcel) {
    return withPort(handle, [&](TKvCOM& port) { return port.TransmitParcel(textIn(parcel)); });
}

// Second half of an exchange made by hand after KV_TransmitParcel. Unlike KV_Exchange, this way
// neither takes the time-out from the device table nor compares the answer with the request.
int32_t KV_ReciveParcel(KvHandle handle, char** answer) {
    return withPort(handle, [&](TKvCOM& port) {
        std::string text;
        const int code = port.ReciveParcel(text);
        textOut(answer, text);
        return code;
    });
}

// Any non-zero `notify` turns on progress. Without a window the search still makes its pauses but
// posts nothing.
int32_t KV_SearchAvailableCOMPorts(KvHandle handle, uint8_t notify, const KvWindow* window,
                                   char** list) {
    return withPort(handle, [&](TKvCOM& port) {
        std::string text;
        const int code = port.SearchPorts(notify != 0, posterFor(window), text);
        textOut(list, text);
        return code;
    });
}

// The list is checked before it is cleared, so a refused call leaves it as it was.
int32_t KV_ExtractAvailableCOMPorts(const char* list, const KvStringList* lines) {
    return guarded([&] {
        if (!usable(lines)) {
            return KV_ERR_PARAMS;
        }
        fill(*lines, kvint::ExtractListLines(textIn(list)));
        return KV_OK;
    });
}

// The table holds UTF-8 while callers of this interface work in code page 1251, so the name is
// converted on its way out.
int32_t KV_GetDeviceInfoByType(uint16_t deviceType, char** name, uint16_t* channelCount,
                               uint16_t* span, char** groups) {
    return guarded([&] {
        kvint::TDeviceInfo row;
        const int code = kvint::FindDeviceByType(deviceType, row);
        if (code == KV_OK) {
            textOut(name, platform::utf8ToCp1251(row.Name));
            deviceRowOut(row, channelCount, span, groups);
        }
        return code;
    });
}

// The name comes in code page 1251 and must become UTF-8 first, or no Cyrillic name would match
// the table.
int32_t KV_GetDeviceInfoByName(const char* name, uint16_t* deviceType, uint16_t* channelCount,
                               uint16_t* span, char** groups) {
    return guarded([&] {
        kvint::TDeviceInfo row;
        const int code = kvint::FindDeviceByName(platform::cp1251ToUtf8(textIn(name)), row);
        if (code == KV_OK) {
            varOut(deviceType, row.TypeCode);
            deviceRowOut(row, channelCount, span, groups);
        }
        return code;
    });
}

int32_t KV_GetAllDevicesNames(char** names) {
    return guarded([&] {
        textOut(names, platform::utf8ToCp1251(kvint::AllDevicesNames()));
        return KV_OK;
    });
}

// Device names and port names are both lists with ";" after each item, so one splitter serves
// both.
int32_t KV_ExtractAllDevicesNames(const char* names, const KvStringList* lines) {
    return KV_ExtractAvailableCOMPorts(names, lines);
}

// Returns only when the range is done or stopped, so KV_StopSearchAvailableDevices has to come
// from another thread or from the window's post function.
int32_t KV_SearchAvailableDevices(KvHandle handle, uint8_t notify, const KvWindow* window,
                                  uint16_t deviceType, uint8_t firstAddress, uint8_t lastAddress,
                                  char** list) {
    return withPort(handle, [&](TKvCOM& port) {
        std::string text;
        const int code = port.SearchDevices(notify != 0, posterFor(window), deviceType,
                                            firstAddress, lastAddress, text);
        textOut(list, text);
        return code;
    });
}

int32_t KV_StopSearchAvailableDevices(KvHandle handle) {
    return withPort(handle, [](TKvCOM& port) { return port.StopSearch(); });
}

// Both lists are checked before either is filled, so a bad second list cannot leave the first one
// changed.
int32_t KV_ExtractAvailableDevices(const char* list, const KvStringList* addresses,
                                   const KvStringList* payloads) {
    return guarded([&] {
        if (!usable(addresses) || !usable(payloads)) {
            return KV_ERR_PARAMS;
        }
        const kvint::DeviceLines lines = kvint::ExtractDeviceLines(textIn(list));
        fill(*addresses, lines.addresses);
        fill(*payloads, lines.payloads);
        return KV_OK;
    });
}

int32_t KV_ConvertDeviceError(const char* payload) {
    return guarded([&] { return kvint::ConvertDeviceError(textIn(payload)); });
}

int32_t KV_Split(const char* source, const char* search, const char* replacement, char** result) {
    return guarded([&] {
        // The source may be the result buffer itself: it is copied before anything is written.
        textOut(result, kvint::Split(textIn(source), textIn(search), textIn(replacement)));
        return KV_OK;
    });
}

// The returned code tells only whether the text was produced; it does not repeat `code`.
int32_t KV_GetExendedErrorInfo(uint16_t deviceType, int32_t code, char** text) {
    return guarded([&] {
        textOut(text, platform::utf8ToCp1251(kvint::ExtendedErrorInfo(deviceType, code)));
        return KV_OK;
    });
}

} // extern "C"
