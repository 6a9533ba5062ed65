/*
 * Keeps one list of live objects by address and generation, so that a token is checked against the
 * list alone and never reads an object that may be gone.
 */
#include "views/live_objects.h"

#include <algorithm>
#include <vector>

namespace sv {
namespace {

struct Entry {
    const LiveObject* object;
    std::uint32_t generation;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

std::uint32_t g_NextLiveGeneration = 1;

}  // namespace

LiveObject::LiveObject() : generation_(g_NextLiveGeneration++) {
    Entries().push_back({this, generation_});
}

LiveObject::~LiveObject() {
    auto& e = Entries();
    e.erase(std::remove_if(e.begin(), e.end(), [this](const Entry& x) { return x.object == this; }),
            e.end());
}

void LiveObject::Renew() {
    generation_ = g_NextLiveGeneration++;
    for (Entry& x : Entries()) {
        if (x.object == this) x.generation = generation_;
    }
}

int LiveToken::Alive() const {
    if (object_ == nullptr) return 0;
    for (const Entry& x : Entries()) {
        // A new object at a reused address has a newer generation, so an old token for that
        // address still fails.
        if (x.object == object_) return x.generation == generation_ ? 1 : 0;
    }
    return 0;
}

}  // namespace sv
