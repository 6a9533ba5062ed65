#pragma once
// Which device object serves a device type in a connection variant, and making it.

#include <memory>

#include "device/card_io.h"

namespace sv {

enum class CardIOClass {
    kBase,  // unknown type: every operation at its default, Open fails
    kBris,
    kQR,
    kQX,
    kPK,
    kQRX,
    kZNTXmvx,
    kLmktUsb3,
    kBS612,
    kZNTX,
    kQXpTb,
};

// Types 1 and 2 are served alike in both variants; any variant other than 0 counts as 1.
CardIOClass CardIOClassOf(int type, int variant);

// A new device object for the type and variant. Families whose class is not part of this
// program yet get the bare base object.
std::unique_ptr<CCardIO> CreateCardIO(int type, int variant);

}  // namespace sv
