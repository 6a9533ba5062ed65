#pragma once
// Reading of received OSC 1.0 datagrams, independent of what the messages mean.
//
// Format (all numbers big-endian, every field padded with NULs to a multiple of 4 bytes):
//   datagram  = bundle | message { message }       (messages back to back)
//   bundle    = "#bundle" NUL, 8-byte time tag (ignored), { int32 size, element }
//               an element of size bytes (at least 4, a multiple of 4, inside the datagram) is a
//               message; a nested bundle is ignored
//   message   = address string, [ type-tag string ("," and one tag per argument) ], arguments
//   string    = characters, NUL, padding
//   arguments by tag: i f r c m: 4 bytes; h t d: 8; s S: a string; b: int32 size, bytes,
//               padding; T F N I [ ]: no bytes. Any other tag stops the reading of arguments.
// Of the arguments only the first 'f' is kept. An address is kept up to kOscAddressKept
// characters. Nothing is read beyond the end of the datagram or of its bundle element; a
// message that does not fit ends the reading of its datagram (or element).

#include <cstdint>

#include "base/function_ref.h"

inline constexpr int kOscAddressKept = 31;

struct OscMessageView {
    char Address[kOscAddressKept + 1] = {};
    int HasFloat = 0;
    float X = 0.0f;  // the first float argument, 0 when there is none
};

// What a reading found; tests tell the kinds of rejection apart.
struct OscReadResult {
    int Messages = 0;       // messages handed on
    int BadElements = 0;    // bundle elements with a size that is not acceptable
    int NestedBundles = 0;  // ignored
    int Malformed = 0;      // messages that did not fit (unterminated text, short data)
    int UnknownTags = 0;    // messages whose arguments stopped at an unknown tag
};

// Hands every message of a datagram to onMessage.
OscReadResult OscReadDatagram(const std::uint8_t* data, int length,
                              sv::FunctionRef<void(const OscMessageView&)> onMessage);
