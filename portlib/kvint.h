/* Kvint: serial ports and measuring instruments (libkvint.so).
 *
 * Texts in and out are zero-terminated Windows-1251 bytes; a null text in is empty text.
 * Text out: the caller passes the address of its own buffer pointer; when that pointer is not
 * null the whole result and its terminating zero are copied into the buffer, otherwise the
 * result is dropped. The library never learns the buffer's size: size it for the longest
 * result of the function (KV_MAX_* below, counted in bytes without the terminating zero).
 * Every function that takes a handle returns KV_ERR_HANDLE for a null handle.
 * The library takes no locks; a handle belongs to one thread at a time, except that
 * KV_StopSearchAvailableDevices may be called from another thread during a device search. */
#ifndef KVINT_KVINT_H
#define KVINT_KVINT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque port object, from KV_CreateCOM to KV_FreeCOM. */
typedef struct KvCOM* KvHandle;

/* A string list owned by the caller: the library clears it and adds one line at a time. */
typedef struct KvStringList {
    void* context;
    void (*clear)(void* context);
    void (*add)(void* context, const char* line);
} KvStringList;

/* Where the searches post their progress. post() is called in the searching thread and must
 * only queue the message, never wait for it to be handled. */
typedef struct KvWindow {
    void* context;
    void (*post)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
} KvWindow;

/* Progress messages: port probe (both parameters = port number, every 64 ports) and device
 * search (wParam = address, lParam = address on success, else 0xFFFF). */
#define KV_PORTS_MESSAGE_NAME "VZ_SearchAvailableCOMPorts"
#define KV_DEVICES_MESSAGE_NAME "VZ_SearchAvailableDevices"
enum { KV_PORTS_MESSAGE = 0xC101, KV_DEVICES_MESSAGE = 0xC102 };

enum KvResult {
    KV_OK = 0,
    KV_ERR_GENERAL = -1,
    KV_ERR_PARAMS = -2,
    KV_ERR_ALREADY_OPEN = -3,
    KV_ERR_NO_PORT = -4,
    KV_ERR_PORT_BUSY = -5,
    KV_ERR_PORT_UNAVAILABLE = -6,
    KV_ERR_GET_SETTINGS = -7,
    KV_ERR_SET_SETTINGS = -8,
    KV_ERR_NOT_OPEN = -9,
    KV_ERR_CLOSE = -10,
    KV_ERR_WRITE_FAILED = -11,
    KV_ERR_WRITE = -12,
    KV_ERR_READ_FAILED = -13,
    KV_ERR_READ = -14,
    KV_ERR_LENGTH = -15,
    KV_ERR_STRUCTURE = -16,
    KV_ERR_DEVICE_TYPE = -17,
    KV_ERR_COMMAND = -18,
    KV_ERR_CRC = -19,
    KV_ERR_ADDRESS = -20,
    KV_ERR_PAYLOAD = -21,
    KV_ERR_DEVICE = -22,
    KV_ERR_HANDLE = -99,
    KV_ERR_DEVICE_BASE = -100 /* minus N: the instrument answered "$N" */
};

/* Longest text results, in bytes without the terminating zero. */
enum {
    KV_MAX_PORT_LIST = 1684,     /* KV_SearchAvailableCOMPorts */
    KV_MAX_DEVICE_NAMES = 143,   /* KV_GetAllDevicesNames */
    KV_MAX_DEVICE_NAME = 14,     /* name of KV_GetDeviceInfoByType */
    KV_MAX_CHANNEL_GROUPS = 530, /* groups of KV_GetDeviceInfoByType/-ByName */
    KV_MAX_REQUEST_PARCEL = 255, /* KV_CreateRequestParcel */
    KV_MAX_ANSWER_PARCEL = 255,  /* KV_ReciveParcel */
    KV_MAX_PAYLOAD = 255,        /* KV_Exchange (or the request data handed back, if longer) */
    KV_MAX_CRC_TEXT = 5,         /* KV_ASCIICRCWord */
    KV_MAX_ERROR_TEXT = 119,     /* KV_GetExendedErrorInfo */
    KV_MAX_DEVICE_ENTRY = 256,   /* KV_SearchAvailableDevices, per answering address */
    KV_MAX_DEVICE_LIST = 256 * 256,
    /* KV_AnalysisAnswerParcel: the length of the answer passed in.
     * KV_Split: the source with every occurrence replaced; a replacement that keeps making
     * new matches stops the text growing past KV_SPLIT_GROWTH_LIMIT (or past the length that
     * replacing each occurrence of the source once gives, if that is longer). */
    KV_SPLIT_GROWTH_LIMIT = 65535
};

/* Ordinals of the exports. */
enum KvOrdinal {
    KV_ORDINAL_CREATE_COM = 1,
    KV_ORDINAL_FREE_COM = 2,
    KV_ORDINAL_SET_BAUD_RATE = 3,
    KV_ORDINAL_GET_BAUD_RATE = 4,
    KV_ORDINAL_SET_TIMEOUT = 5,
    KV_ORDINAL_GET_TIMEOUT = 6,
    KV_ORDINAL_OPEN_COM = 7,
    KV_ORDINAL_CLOSE_COM = 8,
    KV_ORDINAL_GET_DEVICE_DATA = 9,
    KV_ORDINAL_EXCHANGE = 10,
    KV_ORDINAL_ASCII_CRC_WORD = 11,
    KV_ORDINAL_ARRAY_CRC_WORD = 12,
    KV_ORDINAL_ARRAY_CRC_BYTE = 13,
    KV_ORDINAL_CREATE_REQUEST_PARCEL = 14,
    KV_ORDINAL_ANALYSIS_ANSWER_PARCEL = 15,
    KV_ORDINAL_AUTO_CONFIG_TIMEOUT = 16,
    KV_ORDINAL_TRANSMIT_PARCEL = 17,
    KV_ORDINAL_RECIVE_PARCEL = 18,
    KV_ORDINAL_SEARCH_AVAILABLE_COM_PORTS = 19,
    KV_ORDINAL_EXTRACT_AVAILABLE_COM_PORTS = 20,
    KV_ORDINAL_GET_DEVICE_INFO_BY_TYPE = 21,
    KV_ORDINAL_GET_DEVICE_INFO_BY_NAME = 22,
    KV_ORDINAL_GET_ALL_DEVICES_NAMES = 23,
    KV_ORDINAL_EXTRACT_ALL_DEVICES_NAMES = 24,
    KV_ORDINAL_SEARCH_AVAILABLE_DEVICES = 25,
    KV_ORDINAL_STOP_SEARCH_AVAILABLE_DEVICES = 26,
    KV_ORDINAL_EXTRACT_AVAILABLE_DEVICES = 27,
    KV_ORDINAL_CONVERT_DEVICE_ERROR = 28,
    KV_ORDINAL_SPLIT = 30,
    KV_ORDINAL_GET_EXENDED_ERROR_INFO = 39
};

KvHandle KV_CreateCOM(void);
int32_t KV_FreeCOM(KvHandle* handle);
int32_t KV_SetBaudRate(KvHandle handle, uint16_t rate);
int32_t KV_GetBaudRate(KvHandle handle, uint16_t* rate);
int32_t KV_SetTimeout(KvHandle handle, uint16_t milliseconds);
int32_t KV_GetTimeout(KvHandle handle, uint16_t* milliseconds);
int32_t KV_OpenCOM(KvHandle handle, const char* portName);
int32_t KV_CloseCOM(KvHandle handle);
int32_t KV_GetDeviceData(KvHandle handle, uint16_t deviceType, uint8_t address, uint16_t channel,
                         double* value);
/* *data: request data in (null pointer: none), answer payload out. */
int32_t KV_Exchange(KvHandle handle, uint16_t deviceType, uint8_t address, uint8_t command,
                    char** data);
int32_t KV_ASCIICRCWord(const char* parcel, char** crc);
/* The buffer needs room for two bytes after *length. */
int32_t KV_ArrayCRCWord(uint8_t* buffer, uint16_t* length, uint16_t* crc);
int32_t KV_ArrayCRCByte(const uint8_t* buffer, uint16_t* length, uint8_t* crc);
int32_t KV_CreateRequestParcel(uint16_t deviceType, uint8_t address, uint8_t command,
                               const char* data, char** parcel);
int32_t KV_AnalysisAnswerParcel(const char* answer, uint8_t* address, char** payload);
int32_t KV_AutoConfigTimeout(KvHandle handle, uint16_t deviceType);
int32_t KV_TransmitParcel(KvHandle handle, const char* parcel);
int32_t KV_ReciveParcel(KvHandle handle, char** answer);
int32_t KV_SearchAvailableCOMPorts(KvHandle handle, uint8_t notify, const KvWindow* window,
                                   char** list);
int32_t KV_ExtractAvailableCOMPorts(const char* list, const KvStringList* lines);
int32_t KV_GetDeviceInfoByType(uint16_t deviceType, char** name, uint16_t* channelCount,
                               uint16_t* span, char** groups);
int32_t KV_GetDeviceInfoByName(const char* name, uint16_t* deviceType, uint16_t* channelCount,
                               uint16_t* span, char** groups);
int32_t KV_GetAllDevicesNames(char** names);
int32_t KV_ExtractAllDevicesNames(const char* names, const KvStringList* lines);
int32_t KV_SearchAvailableDevices(KvHandle handle, uint8_t notify, const KvWindow* window,
                                  uint16_t deviceType, uint8_t firstAddress, uint8_t lastAddress,
                                  char** list);
int32_t KV_StopSearchAvailableDevices(KvHandle handle);
int32_t KV_ExtractAvailableDevices(const char* list, const KvStringList* addresses,
                                   const KvStringList* payloads);
int32_t KV_ConvertDeviceError(const char* payload);
int32_t KV_Split(const char* source, const char* search, const char* replacement, char** result);
int32_t KV_GetExendedErrorInfo(uint16_t deviceType, int32_t code, char** text);

#ifdef __cplusplus
}
#endif

#endif
