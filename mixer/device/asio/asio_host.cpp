// CAsioHost: the callers' side (attach, detach, rate changes), the request queue and the worker
// that makes every driver call.

#include "device/asio/asio_host.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>

#include "base/text.h"
#include "device/asio/asio_host_slots.h"
#include "device/asio/host_fx_engine.h"
#include "device/card_io.h"

CAsioHost* g_pAsioHost = nullptr;

namespace {

// Execute answers 0 for a number it has no case for, so a new command needs both an entry here and
// a case there.
enum Command : int {
    kCmdRateIndex = 3,
    kCmdRateChanged = 5,
    kCmdPrepare = 6,
    kCmdEnable = 7,
    kCmdStart = 8,
    kCmdBufferSize = 12,
    kCmdClose = 13,
};
constexpr int kKindInput = 0;
constexpr int kKindOutput = 3;
// Requests that can be outstanding at once; Post returns 0 at once when no entry is free.
constexpr int kQueueRoom = 8;

// Upper bounds of the rate classes of indices 0..7; above the last, index 8.
constexpr double kRateBounds[8] = {38050, 46050, 56000, 76100, 92100, 112000, 152200, 184200};
// Rates outside these are no device's rate: a driver reporting one is refused.
constexpr double kLowestRate = 28000.0;
constexpr double kHighestRate = 200000.0;

}  // namespace

// The queue between the callers and the worker, shared by both so that a worker that outlives a
// bounded wait never reaches freed memory.
struct AsioWorkerShared {
    // One call handed to the worker. An entry normally goes 0, 1, 2, 3 and back to 0, and the
    // caller that queued it frees it after reading the result, so no other call can reuse the
    // entry while its answer is unread.
    struct Request {
        int command = 0;
        int arg = 0;
        int channel = 0;
        int kind = 0;
        int result = 0;
        int state = 0;  // 0 free, 1 queued, 2 running, 3 answered, 4 given up by its caller
    };
    // Guards requests, order, head and queued. The run flag is atomic as well, because IsRunning
    // reads it without the lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable answered;
    std::array<Request, kQueueRoom> requests{};
    // A ring of indices into requests, oldest at head. Entries are reused in whatever order they
    // become free, so this ring alone keeps the calls in sequence: with head 6 and 3 queued, the
    // next index goes to (6 + 3) % 8 = 1.
    std::array<int, kQueueRoom> order{};
    int head = 0;
    int queued = 0;
    std::atomic<int> run{1};  // 1 running, 0 stop requested, -1 stopped
    std::string root;
};

namespace {

// The worker: its own driver list, the slots, and the commands.
class AsioWorker {
public:
    // Must be constructed on the worker thread: building the list initialises COM there, and the
    // drivers it opens belong to that thread.
    explicit AsioWorker(const char* root) : list_(root) {}
    // The slots are closed in the body because list_ is destroyed after it; drivers are thus
    // stopped and their buffers disposed before the list releases what is left and ends COM.
    ~AsioWorker() {
        for (int s = 0; s < kAsioSlots; ++s)
            CloseDriverSlot(s);
    }

    // Runs on the worker thread without the queue's lock, so a slow driver call does not stop
    // others from queuing or timing out.
    int Execute(const AsioWorkerShared::Request& r) {
        switch (r.command) {
            case kCmdRateIndex: return RateIndex(r.arg);
            case kCmdRateChanged: return RateChanged();
            case kCmdPrepare: return Prepare(r.arg);
            case kCmdEnable: return Enable(r.channel, r.kind);
            case kCmdStart: return Start();
            case kCmdClose: {
                // Closing a driver that is not open also answers 1, so a detach after a failed
                // start is harmless.
                const int s = FindDriverSlot(r.arg);
                if (s >= 0) CloseDriverSlot(s);
                return 1;
            }
            case kCmdBufferSize: {
                const int s = FindDriverSlot(r.arg);
                return s >= 0 ? Slot(s).preferredSize : kAsioDefaultBuffer;
            }
            default: return 0;
        }
    }

private:
    static AsioDriverSlot& Slot(int s) { return g_AsioDriverSlots[static_cast<std::size_t>(s)]; }

    static int FindDriverSlot(int index) {
        // A free slot holds -1, so searching for a negative index would return a free slot as if
        // it were an open driver.
        if (index < 0) return -1;
        for (int s = 0; s < kAsioSlots; ++s) {
            if (Slot(s).driverIndex.load(std::memory_order_acquire) == index) return s;
        }
        return -1;
    }

    static int FindFree() {
        for (int s = 0; s < kAsioSlots; ++s) {
            if (Slot(s).driverIndex.load(std::memory_order_acquire) == -1) return s;
        }
        return -1;
    }

    // Opens and initialises the driver into the slot and reads what it reports. A driver that
    // reports no channels, or a preferred buffer the work buffers cannot take, is refused.
    int OpenDriverSlot(int index, int s) {
        asio::IDriver* driver = nullptr;
        if (list_.OpenDriver(index, &driver) != 0 || driver == nullptr) return kAsioOpenFailed;
        AsioDriverSlot& d = Slot(s);
        if (driver->init(nullptr) == 0) {
            list_.CloseDriver(index);
            return kAsioOpenFailed;
        }
        // The results of the three queries are not checked. Everything starts at 0, so a driver
        // that fails without writing its channel counts or preferred size is refused by the test
        // below.
        asio::Long inputs = 0, outputs = 0, minSize = 0, maxSize = 0, preferred = 0, grain = 0;
        asio::SampleRate rate = 0.0;
        driver->getChannels(&inputs, &outputs);
        driver->getBufferSize(&minSize, &maxSize, &preferred, &grain);
        driver->getSampleRate(&rate);
        if (inputs <= 0 || outputs <= 0 || preferred <= 0 || preferred > kAsioWorkFrames) {
            list_.CloseDriver(index);
            return kAsioOpenFailed;
        }
        d.driver = driver;
        d.inputs = inputs;
        d.outputs = outputs;
        d.totalChannels = inputs + outputs;
        d.minSize = minSize;
        d.maxSize = maxSize;
        d.preferredSize = preferred;
        d.granularity = grain;
        d.sampleRate = rate;
        d.bufferSize = 0;
        d.bufferCount = 0;
        d.started = false;
        d.resetRequested.store(0, std::memory_order_relaxed);
        // Stored last, with release: a thread that finds this index with an acquire load also sees
        // the fields written above.
        d.driverIndex.store(index, std::memory_order_release);
        return 1;
    }

    // Brings a slot back to open but idle. The started flag and bufferCount record how far the
    // start got, so only steps that were really taken are undone and a second call makes no driver
    // call.
    void StopSlot(int s) {
        AsioDriverSlot& d = Slot(s);
        if (d.driver == nullptr) return;
        if (d.started) d.driver->stop();
        if (d.bufferCount > 0) d.driver->disposeBuffers();
        d.started = false;
        d.bufferCount = 0;
        d.bufferSize = 0;
        // No buffer switch comes after stop: the engine may go.
        g_AsioEngines[static_cast<std::size_t>(s)].store(nullptr, std::memory_order_release);
    }

    // The order matters: StopSlot still needs the driver object, CloseDriver releases it, and only
    // then is the slot marked free for another driver. Clearing prepared_ lets a later Prepare
    // succeed after an attach was abandoned.
    void CloseDriverSlot(int s) {
        AsioDriverSlot& d = Slot(s);
        const int index = d.driverIndex.load(std::memory_order_acquire);
        if (index < 0) return;
        StopSlot(s);
        list_.CloseDriver(index);
        d.driver = nullptr;
        d.driverIndex.store(-1, std::memory_order_release);
        if (prepared_ == s) prepared_ = -1;
    }

    int RateIndex(int index) {
        int s = FindDriverSlot(index);
        // A driver that is not open is opened just for this question and closed again below. One
        // that is already open is only asked, so its buffers keep running.
        const bool opened = s < 0;
        if (opened) {
            s = FindFree();
            if (s < 0) return kAsioNoSlot;
            const int r = OpenDriverSlot(index, s);
            if (r != 1) return r;
        }
        asio::SampleRate rate = 0.0;
        Slot(s).driver->getSampleRate(&rate);
        if (opened) CloseDriverSlot(s);
        return CAsioHost::RateIndexOf(rate);
    }

    // Visits every open slot even after finding a change, because the exchange clears each reset
    // request as it is read. The slot's stored rate is not updated here, so an unchanged
    // difference is reported again at the next call.
    int RateChanged() {
        int changed = 0;
        for (int s = 0; s < kAsioSlots; ++s) {
            AsioDriverSlot& d = Slot(s);
            if (d.driver == nullptr) continue;
            if (d.resetRequested.exchange(0, std::memory_order_acq_rel) != 0) changed = 1;
            asio::SampleRate rate = 0.0;
            d.driver->getSampleRate(&rate);
            if (rate > 0.0 && d.sampleRate > 0.0 && rate != d.sampleRate) changed = 1;
        }
        return changed;
    }

    // First step of Prepare, Enable, Start. Only one slot can be pending, since Enable and Start
    // name no driver and act on prepared_; a second Prepare is refused until Start or a close
    // clears it.
    int Prepare(int index) {
        if (prepared_ >= 0) return kAsioNoSlot;
        int s = FindDriverSlot(index);
        if (s >= 0) {
            StopSlot(s);
            // The driver is asked again what it runs at, for the start that follows.
            asio::SampleRate rate = 0.0;
            Slot(s).driver->getSampleRate(&rate);
            Slot(s).sampleRate = rate;
        } else {
            s = FindFree();
            if (s < 0) return kAsioNoSlot;
            const int r = OpenDriverSlot(index, s);
            if (r != 1) return r;
        }
        // Wipes the enabled flags of an earlier run, which would otherwise add channels to the
        // next createBuffers.
        g_AsioChannels[static_cast<std::size_t>(s)].fill(AsioChannelRecord{});
        prepared_ = s;
        return 1;
    }

    int Enable(int channel, int kind) {
        if (prepared_ < 0) return kAsioNoSlot;
        const AsioDriverSlot& d = Slot(prepared_);
        const int limit = kind == kKindOutput ? d.outputs : d.inputs;
        if (channel < 0 || channel >= limit) return -1;
        // Records hold all inputs first and then the outputs: with 14 inputs, output 12 is record
        // 26. CreateBuffersAndStart relies on the same layout to tell the two apart.
        const int at = kind == kKindOutput ? d.inputs + channel : channel;
        if (at >= std::min(d.totalChannels, kAsioSlotChannels)) return -1;
        AsioChannelRecord& r =
            g_AsioChannels[static_cast<std::size_t>(prepared_)][static_cast<std::size_t>(at)];
        r.enabled = 1;
        r.isOutput = kind == kKindOutput ? 1 : 0;
        return 1;
    }

    int Start() {
        if (prepared_ < 0) return kAsioNoSlot;
        const int s = prepared_;
        // Cleared before the attempt, so the slot is no longer pending whether the start succeeds
        // or not.
        prepared_ = -1;
        const int ok = CreateBuffersAndStart(s);
        if (!ok) CloseDriverSlot(s);
        return ok;
    }

    int CreateBuffersAndStart(int s);

    CAsioDriverList list_;
    int prepared_ = -1;
};

// Packs the enabled records into a gapless list for the driver, creates the buffers, reads the
// channel descriptions and starts. Returns 0 with no buffers left behind when a step fails; Start
// then closes the slot.
int AsioWorker::CreateBuffersAndStart(int s) {
    AsioDriverSlot& d = Slot(s);
    if (d.driver == nullptr) return 0;
    const auto slot = static_cast<std::size_t>(s);
    auto& records = g_AsioChannels[slot];
    auto& infos = g_AsioBufferInfos[slot];
    const int channels = std::min(d.totalChannels, kAsioSlotChannels);
    int count = 0;
    for (int c = 0; c < channels; ++c) {
        AsioChannelRecord& r = records[static_cast<std::size_t>(c)];
        if (!r.enabled) continue;
        asio::BufferInfo& info = infos[static_cast<std::size_t>(count)];
        info.isInput = c < d.inputs ? 1 : 0;
        // The driver numbers inputs and outputs separately from 0, so record 26 of a driver with
        // 14 inputs becomes output 12.
        info.channelNum = c < d.inputs ? c : c - d.inputs;
        info.buffers[0] = info.buffers[1] = nullptr;
        // Links the record to its place in the packed list: if only records 12, 13, 26 and 27 are
        // enabled, they get buffer indices 0 to 3.
        r.bufferIndex = count++;
    }
    if (count == 0) return 0;
    d.bufferSize = d.preferredSize;
    if (d.driver->createBuffers(infos.data(), count, d.preferredSize, AsioSlotCallbacks(s)) !=
        asio::kOk) {
        d.bufferSize = 0;
        return 0;
    }
    d.bufferCount = count;
    for (int c = 0; c < channels; ++c) {
        AsioChannelRecord& r = records[static_cast<std::size_t>(c)];
        const bool input = c < d.inputs;
        const int number = input ? c : c - d.inputs;
        // Skips rather than ends the loop, because the numbers begin again at 0 when the outputs
        // follow the inputs.
        if (number >= kAsioInfoChannels) continue;
        asio::ChannelInfo info{};
        info.channel = number;
        info.isInput = input ? 1 : 0;
        if (d.driver->getChannelInfo(&info) == asio::kOk) {
            // A driver may fill the whole name field, so the terminator is forced before the name
            // is kept.
            info.name[sizeof(info.name) - 1] = '\0';
            r.info = info;
        }
    }
    if (d.driver->start() != asio::kOk) {
        d.driver->disposeBuffers();
        // Zeroed so that the StopSlot reached through Start's close does not dispose the same
        // buffers twice.
        d.bufferCount = 0;
        d.bufferSize = 0;
        return 0;
    }
    d.started = true;
    return 1;
}

// Takes one request at a time, runs it unlocked and posts the answer, until run drops to 0.
DWORD WINAPI WorkerThread(void* parameter) {
    // The thread owns its reference to the queue.
    std::shared_ptr<AsioWorkerShared> shared(
        std::move(*static_cast<std::shared_ptr<AsioWorkerShared>*>(parameter)));
    delete static_cast<std::shared_ptr<AsioWorkerShared>*>(parameter);
    {
        // Built before the lock is taken, so callers can already queue while the registry is
        // searched. The lock, declared later, is destroyed first, so closing the drivers at the
        // end does not hold the mutex either.
        AsioWorker worker(shared->root.c_str());
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] {
                return shared->queued > 0 || shared->run.load(std::memory_order_acquire) == 0;
            });
            // A stop goes ahead of requests still waiting; those are answered with 0 below instead
            // of being run.
            if (shared->run.load(std::memory_order_acquire) == 0) break;
            const int at = shared->order[static_cast<std::size_t>(shared->head)];
            shared->head = (shared->head + 1) % kQueueRoom;
            --shared->queued;
            AsioWorkerShared::Request& r = shared->requests[static_cast<std::size_t>(at)];
            r.state = 2;
            // Execute gets a copy because the mutex is released during the call and the entry may
            // then be changed by its caller.
            const AsioWorkerShared::Request copy = r;
            lock.unlock();
            const int result = worker.Execute(copy);
            lock.lock();
            r.result = result;
            // A caller that gave up while the call was running will not read the answer, so the
            // worker frees the entry itself.
            r.state = r.state == 4 ? 0 : 3;
            shared->answered.notify_all();
        }
        // Every request still queued is answered as failed.
        for (auto& r : shared->requests) {
            if (r.state == 1) {
                r.result = 0;
                r.state = 3;
            }
        }
        shared->queued = 0;
        shared->answered.notify_all();
    }  // the worker's drivers are stopped and released, its list and COM ended
    shared->run.store(-1, std::memory_order_release);
    return 0;
}

}  // namespace

// Two lists are built from the same root: this one only serves to choose a driver by name, while
// the worker opens drivers through its own.
CAsioHost::CAsioHost(const char* registryRoot)
    : list_(std::make_unique<CAsioDriverList>(registryRoot)),
      shared_(std::make_shared<AsioWorkerShared>()) {
    // Has to come before the thread starts, since the worker recognises a free slot by -1.
    for (auto& slot : g_AsioDriverSlots)
        slot.driverIndex.store(-1, std::memory_order_relaxed);
    shared_->root = registryRoot != nullptr ? registryRoot : "";
    // The thread gets its own counted reference on the heap, since a raw pointer could outlive
    // this host. The worker deletes it; when no thread was created, it is deleted here.
    auto* handOver = new std::shared_ptr<AsioWorkerShared>(shared_);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WorkerThread, handOver, 0, &id);
    if (thread == nullptr) {
        delete handOver;
        // Without a worker the host still exists, but IsRunning and Post return 0, so Attach
        // refuses every new device.
        shared_->run.store(-1, std::memory_order_release);
        return;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    thread_ = thread;
    threadId_ = id;
}

CAsioHost::~CAsioHost() {
    {
        std::lock_guard<std::mutex> lock(callerMutex_);
        // Detaching needs the worker to answer, so it comes before the stop request.
        DetachLocked();
    }
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->run.load(std::memory_order_acquire) == 1) {
            // Changed under the mutex so the worker cannot miss the wake-up between testing its
            // condition and going to sleep.
            shared_->run.store(0, std::memory_order_release);
        }
    }
    shared_->wake.notify_all();
    if (thread_ != nullptr) {
        // Bounded: a driver that hangs in a call keeps its thread, not the program.
        WaitForSingleObject(static_cast<HANDLE>(thread_), kAsioAnswerWaitMs);
        CloseHandle(static_cast<HANDLE>(thread_));
    }
}

int CAsioHost::IsRunning() const {
    return shared_->run.load(std::memory_order_acquire) == 1 ? 1 : 0;
}

// Makes an asynchronous worker call look synchronous: queues the request and blocks until it is
// answered or kAsioAnswerWaitMs has passed. Also returns 0 when the worker is not running or no
// entry is free.
int CAsioHost::Post(int command, int arg, int channel, int kind) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (shared_->run.load(std::memory_order_acquire) != 1) return 0;
    int at = -1;
    for (int i = 0; i < kQueueRoom; ++i) {
        if (shared_->requests[static_cast<std::size_t>(i)].state == 0) {
            at = i;
            break;
        }
    }
    if (at < 0) return 0;
    AsioWorkerShared::Request& r = shared_->requests[static_cast<std::size_t>(at)];
    r = {command, arg, channel, kind, 0, 1};
    shared_->order[static_cast<std::size_t>((shared_->head + shared_->queued) % kQueueRoom)] = at;
    ++shared_->queued;
    shared_->wake.notify_one();
    const bool done = shared_->answered.wait_for(lock, std::chrono::milliseconds(kAsioAnswerWaitMs),
                                                 [&] { return r.state == 3; });
    if (!done) {
        r.state = r.state == 1 || r.state == 2 ? 4 : 0;  // the worker frees it when it answers
        return 0;
    }
    const int result = r.result;
    r.state = 0;
    return result;
}

// Maps a reported rate to the nearest class, tolerating drift: 44100 gives 1, 48000 gives 2, 96000
// gives 5 and 192000 gives 8. The negated test also rejects NaN, which fails every comparison.
int CAsioHost::RateIndexOf(double rate) {
    if (!(rate >= kLowestRate && rate <= kHighestRate)) return kAsioRateUnknown;
    for (int i = 0; i < 8; ++i) {
        if (rate <= kRateBounds[i]) return i;
    }
    return 8;
}

// Gives the first channel of the input pair and of the output pair for a device type. Three rate
// indices share one speed, as index 5 / 3 = 1, so type 5 gets input 6 and output 8 there. On a 0
// return the outputs are untouched.
int CAsioHost::FxChannels(int type, int rateIndex, int* input, int* output) {
    if (input == nullptr || output == nullptr || rateIndex < 0 || rateIndex > 8) return 0;
    const int speed = rateIndex / 3;
    switch (type) {
        case 5:
            *input = speed == 0 ? 10 : speed == 1 ? 6 : 4;
            *output = *input + 2;
            return 1;
        case 27: *input = *output = (speed == 0 ? 10 : speed == 1 ? 6 : 4) + 2; return 1;
        case 29:
            *output = speed == 0 ? 68 : speed == 1 ? 36 : 20;
            *input = speed < 2 ? *output : *output - 2;
            return 1;
        default: return 0;
    }
}

// The last matching driver wins, as the loop does not stop at a hit. The index is later looked up
// in the worker's own list, so both lists must number the drivers alike.
int CAsioHost::ChooseDriver(int type) {
    const char* wanted = type == 29 ? "ASIO Lumbrix USB" : "Brisanta USB";
    int chosen = -1;
    for (int i = 0; i < list_->Count(); ++i) {
        const AsioDriverEntry* e = list_->FindEntry(i);
        if (e != nullptr && std::strstr(e->name, wanted) != nullptr) chosen = e->index;
    }
    return chosen;
}

int CAsioHost::IsAttachedTo(const sv::CCardIO* device) {
    return device != nullptr && device_.load(std::memory_order_acquire) == device &&
                   driverIndex_.load(std::memory_order_acquire) >= 0
               ? 1
               : 0;
}

// Only one device can be attached. Asking again for the same device returns 1 and changes nothing,
// while another device gets 0. The order below is fixed: prepare, query, set the engine, enable
// the channels, start.
int CAsioHost::Attach(sv::CCardIO* device, sv::CHostFxEngineLink* engine, int, int type) {
    std::lock_guard<std::mutex> lock(callerMutex_);
    if (device == nullptr || driverIndex_.load() >= 0 || device_.load() != nullptr) {
        return IsAttachedTo(device);
    }
    int input = 0;
    int output = 0;
    const int index = ChooseDriver(type);
    // The rate is not known yet; index 2 only serves to refuse an unsupported type before the
    // driver is touched. The channels are worked out again from the real rate.
    if (index < 0 || !IsRunning() || !FxChannels(type, 2, &input, &output)) return 0;
    device_.store(device, std::memory_order_release);
    driverIndex_.store(index, std::memory_order_release);
    if (Post(kCmdPrepare, index) != 1) {
        // Nothing was prepared: nothing to stop.
        driverIndex_.store(-1);
        device_.store(nullptr);
        return 0;
    }
    auto* fx = dynamic_cast<CHostFxEngine*>(engine);
    // Prepare has left the driver open, so these two queries read that slot instead of opening the
    // driver again or getting the default size.
    const int rate = Post(kCmdRateIndex, index);
    const int buffer = Post(kCmdBufferSize, index);
    int slot = -1;
    for (int s = 0; s < kAsioSlots; ++s) {
        if (g_AsioDriverSlots[static_cast<std::size_t>(s)].driverIndex.load() == index) slot = s;
    }
    if (slot < 0 || rate < 0 || rate > 8 || buffer <= 0 || buffer > kAsioWorkFrames ||
        !FxChannels(type, rate, &input, &output)) {
        DetachLocked();
        return 0;
    }
    rateIndex_ = rate;
    bufferSize_ = buffer;
    const auto hz = static_cast<float>(sv::kSampleRates[rate]);
    // The second argument is the length of two buffers in seconds: 256 frames at 48000 Hz give 512
    // / 48000, about 0.0107.
    if (fx != nullptr) fx->SetSampleRate(hz, 2.0f * static_cast<float>(buffer) / hz);
    // Has to follow Prepare, which clears the engine when it reuses an open slot, and precede
    // Start, after which the driver calls for buffers. A null engine does not stop the attach.
    g_AsioEngines[static_cast<std::size_t>(slot)].store(fx, std::memory_order_release);
    const bool enabled = Post(kCmdEnable, 0, input, kKindInput) == 1 &&
                         Post(kCmdEnable, 0, input + 1, kKindInput) == 1 &&
                         Post(kCmdEnable, 0, output, kKindOutput) == 1 &&
                         Post(kCmdEnable, 0, output + 1, kKindOutput) == 1;
    if (!enabled || Post(kCmdStart, 0) != 1) {
        DetachLocked();
        return 0;
    }
    return 1;
}

void CAsioHost::Detach(sv::CCardIO* device) {
    std::lock_guard<std::mutex> lock(callerMutex_);
    // A device that is not the attached one is ignored, so it cannot stop another device's driver.
    if (!IsAttachedTo(device)) return;
    DetachLocked();
}

// The caller must hold callerMutex_. With no driver index nothing is posted, so it can be called
// when nothing is attached.
void CAsioHost::DetachLocked() {
    const int index = driverIndex_.load(std::memory_order_acquire);
    // Stops the driver, disposes its buffers and releases it, whether it was running or an
    // attach gave up half way (a prepared slot must not stay pending).
    if (index >= 0) Post(kCmdClose, index);
    driverIndex_.store(-1, std::memory_order_release);
    device_.store(nullptr, std::memory_order_release);
}

// Not a pure query: it consumes pending reset requests, so a reset is reported to one call only.
int CAsioHost::HasRateChanged(sv::CCardIO* device) {
    std::lock_guard<std::mutex> lock(callerMutex_);
    if (!IsAttachedTo(device)) return 0;
    return Post(kCmdRateChanged, 0) == 1 ? 1 : 0;
}

void CAsioHost::OnRateChange(sv::CCardIO* device, sv::CHostFxEngineLink* engine) {
    std::lock_guard<std::mutex> lock(callerMutex_);
    if (!IsAttachedTo(device)) return;
    const int rate = Post(kCmdRateIndex, driverIndex_.load());
    auto* fx = dynamic_cast<CHostFxEngine*>(engine);
    // Without a usable rate or engine nothing changes, and rateIndex_ keeps its earlier value.
    if (rate < 0 || rate > 8 || fx == nullptr) return;
    rateIndex_ = rate;
    const auto hz = static_cast<float>(sv::kSampleRates[rate]);
    fx->SetSampleRate(hz, static_cast<float>(bufferSize_) / hz);
}

// A second call keeps the existing host and ignores its root. The host is complete before it is
// handed to the device layer.
void StartAsioHost(const char* registryRoot) {
    if (g_pAsioHost != nullptr) return;
    g_pAsioHost = new CAsioHost(registryRoot);
    sv::SetAsioHost(g_pAsioHost);
    sv::SetHostFxEngineMaker(&NewHostFxEngine);
}

void StopAsioHost() {
    // Both registrations are withdrawn before the host is deleted, so the device layer is not left
    // holding a dangling pointer. Without a host the call does no harm.
    sv::SetAsioHost(nullptr);
    sv::SetHostFxEngineMaker(nullptr);
    delete g_pAsioHost;
    g_pAsioHost = nullptr;
}
