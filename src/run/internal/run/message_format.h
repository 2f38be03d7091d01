// The layout of QRTMS.EER, the message file: read by the error reports and
// written by the build's generator (messages/make_message_file.cpp).
#pragma once

#include <cstdint>

namespace newton {

// QRTMS.EER: fixed records of 152 bytes.  Record 0 is the header, records 1
// to 255 the message texts, records 256 to 268 the short texts.
constexpr std::int32_t MESSAGE_RECORD_SIZE = 152;
constexpr std::int32_t MESSAGE_RECORD_COUNT = 269;
constexpr std::int32_t MESSAGE_TEXT_END = 147;      // bytes 0-146: the text, ended by a NUL
constexpr std::int32_t MESSAGE_CLOSING_CHOICE = 147;  // 0: text 264 after the references, 1: text 265
constexpr std::int32_t MESSAGE_REFERENCES = 148;    // bytes 148-151: reference numbers, ended by a 0
constexpr std::int32_t MESSAGE_REFERENCE_COUNT = 4;
inline constexpr char MESSAGE_FILE_HEADER[] = "#qrtms 3.00";
inline constexpr char MESSAGE_FILE_NAME[] = "qrtms.eer";

// The short texts: record number and the bytes kept of it, in loading order.
struct ShortTextLayout {
    std::int32_t record;
    std::int32_t length;
};
constexpr std::int32_t SHORT_TEXT_COUNT = 11;
inline constexpr ShortTextLayout SHORT_TEXTS[SHORT_TEXT_COUNT] = {
    {259, 15}, {257, 31}, {258, 63}, {260, 15}, {261, 63}, {262, 31},
    {256, 15}, {264, 63}, {265, 63}, {268, 15}, {267, 15},
};
constexpr std::int32_t FIRST_SHORT_TEXT = 256;
constexpr std::int32_t SHORT_TEXT_RECORDS = 13;  // 256 to 268; 263 and 266 are not used
constexpr std::int32_t SHORT_TEXT_CAPACITY = 63;

}  // namespace newton
