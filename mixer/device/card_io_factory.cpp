/*
 * Makes the device object for a device type and connection variant in two steps: CardIOClassOf
 * maps the pair to a class tag, and CreateCardIO constructs the class behind that tag. Neither
 * keeps state, so the same arguments give the same class each time. The caller owns the new
 * object.
 */
#include "device/card_io_factory.h"

#include "device/families/firewire/card_io_bris.h"
#include "device/families/madi_vx/card_io_zntxmvx.h"
#include "device/families/thunderbolt/card_io_qxptb.h"
#include "device/families/pci/card_io_zntx.h"
#include "device/families/usb2/card_io_usb2.h"
#include "device/families/usb3/card_io_usb3.h"

namespace sv {

CardIOClass CardIOClassOf(int type, int variant) {
    // Only the cases that test v1 depend on the variant: type 8 gives kZNTXmvx for 0 and kLmktUsb3
    // for 1 or -1, while type 9 gives kLmktUsb3 for both.
    const bool v1 = variant != 0;
    switch (type) {
        case 1:
        case 2: return CardIOClass::kBris;
        case 3: return CardIOClass::kQR;
        case 4: return v1 ? CardIOClass::kBris : CardIOClass::kQX;
        case 5:
        case 27: return CardIOClass::kPK;
        case 6: return v1 ? CardIOClass::kBris : CardIOClass::kQRX;
        case 7: return CardIOClass::kZNTXmvx;
        case 8: return v1 ? CardIOClass::kLmktUsb3 : CardIOClass::kZNTXmvx;
        case 9:
        case 29:
        case 30: return CardIOClass::kLmktUsb3;
        case 10: return v1 ? CardIOClass::kBris : CardIOClass::kBS612;
        case 28: return v1 ? CardIOClass::kLmktUsb3 : CardIOClass::kQXpTb;
        default: break;
    }
    // The switch has taken 1..10 and 27..30, so 0, negative types and those above 30 fall through
    // to kBase.
    if (type >= 11 && type <= 26) return CardIOClass::kZNTX;
    return CardIOClass::kBase;
}

std::unique_ptr<CCardIO> CreateCardIO(int type, int variant) {
    switch (CardIOClassOf(type, variant)) {
        case CardIOClass::kBris: return std::make_unique<CCardIOBris>();
        case CardIOClass::kPK: return std::make_unique<CCardIOPK>();
        case CardIOClass::kQR: return std::make_unique<CCardIOQR>();
        case CardIOClass::kBS612: return std::make_unique<CCardIOBS612>();
        case CardIOClass::kQRX: return std::make_unique<CCardIOQRX>();
        case CardIOClass::kQX: return std::make_unique<CCardIOQX>();
        case CardIOClass::kLmktUsb3: return std::make_unique<CCardIOLmktUsb3>();
        case CardIOClass::kZNTXmvx: return std::make_unique<CCardIOZNTXmvx>();
        case CardIOClass::kQXpTb: return std::make_unique<CCardIOQXpTb>();
        case CardIOClass::kZNTX: return std::make_unique<CCardIOZNTX>();
        default: break;  // the other families' classes come with their own units
    }
    // kBase ends here, so callers get an object whose Open returns 0 instead of a null pointer. A
    // new tag without a case above would also land here, with no error.
    return std::make_unique<CCardIO>();
}

}  // namespace sv
