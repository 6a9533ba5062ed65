/*
 * Answers both queries without a system: the given default, and 1.
 */
#include "app/preference_profile.h"

namespace sv {

int ReadPreferenceProfileInt(const char*, int def) {
    return def;
}

int SystemIsWindows61OrLater() {
    return 1;
}

}  // namespace sv
