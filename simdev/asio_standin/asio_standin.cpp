// A stand-in for a device's ASIO driver: an in-process COM server that registers itself as an ASIO
// driver does, runs buffer switches from its own thread at the set rate and buffer size, feeds a
// chosen signal into its inputs and records what the host writes to the first two outputs. Tests
// drive it through the exports of asio_standin_control.h.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "device/asio/asio_interface.h"
#include "simdev/asio_standin/asio_standin_control.h"

namespace {

// Set when the process attaches; DllRegisterServer needs it to find the path of this DLL rather
// than of the program that loaded it.
HMODULE g_module = nullptr;
// Server locks taken through LockServer. DllCanUnloadNow agrees to unload only when this and the
// count of driver objects are both zero.
std::atomic<long> g_locks{0};

// Everything the driver objects and the tests share; one device behind every object.
struct Standin {
    // Guards settings, status and the two recordings. It is not recursive, so FillInputs and
    // RecordOutputs, which run with it held, must not lock it again.
    std::mutex mutex;
    sv::StandinSettings settings;
    sv::StandinStatus status;
    // Their size is the limit of the recording and status.recorded is the write position. Both are
    // empty until StandinConfigure sizes them, and until then nothing is recorded.
    std::vector<float> recordL, recordR;
    // The rate in force, apart from settings.rate: StandinConfigure copies that one here, while
    // setSampleRate and StandinChangeRate alter just this. Being atomic, it can be read without
    // the mutex.
    std::atomic<double> rate{48000.0};
};
Standin g_standin;

CLSID StandinClsid() {
    CLSID id{};
    WCHAR wide[64] = {};
    // The length of -1 converts the terminator too, which CLSIDFromString needs. The id is 38
    // characters long, so 64 leave room.
    MultiByteToWideChar(CP_ACP, 0, sv::kStandinClsid, -1, wide, 64);
    CLSIDFromString(wide, &id);
    return id;
}

// One COM object with its own buffers and thread, while settings, status and recordings live in
// g_standin. The host calls createBuffers, start, stop and disposeBuffers in that order; start
// refuses to run without buffers.
class StandinDriver final : public asio::IDriver {
public:
    StandinDriver() {
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        ++g_standin.status.objects;
    }
    ~StandinDriver() {
        // The thread goes first because Run works on the channels that FreeBuffers clears. The
        // mutex is taken only afterwards: Run locks it too, so joining while holding it would
        // hang.
        StopThread();
        FreeBuffers();
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        --g_standin.status.objects;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        // ASIO hosts pass the driver's class id as the interface id as well, so that id must be
        // answered like IUnknown.
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, StandinClsid())) {
            *out = static_cast<asio::IDriver*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone once the object deletes itself.
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    asio::Bool init(void*) override { return 1; }
    void getDriverName(char* name) override {
        if (name != nullptr) std::snprintf(name, 32, "%s", "Stand-in");
    }
    asio::Long getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override {
        if (text != nullptr) text[0] = '\0';
    }

    asio::Error start() override {
        // callbacks_ is set by a successful createBuffers and cleared by FreeBuffers, so this also
        // refuses a start after disposal.
        if (callbacks_ == nullptr) return asio::kInvalidMode;
        // Assigning to a std::thread that is still joinable ends the process, so a run already
        // going is stopped before the new one.
        StopThread();
        {
            std::lock_guard<std::mutex> lock(g_standin.mutex);
            g_standin.status.started = 1;
            // The count of switches begins again, but frame_ does not: the sample position and the
            // test signal run on across a stop and a start.
            g_standin.status.switches = 0;
            ++g_standin.status.starts;
        }
        // Must be set before the thread exists, since Run tests it first and would return at once.
        running_.store(true);
        thread_ = std::thread([this] { Run(); });
        return asio::kOk;
    }
    asio::Error stop() override {
        StopThread();
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        g_standin.status.started = 0;
        ++g_standin.status.stops;
        return asio::kOk;
    }
    asio::Error getChannels(asio::Long* inputs, asio::Long* outputs) override {
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        if (inputs != nullptr) *inputs = g_standin.settings.inputs;
        if (outputs != nullptr) *outputs = g_standin.settings.outputs;
        return asio::kOk;
    }
    asio::Error getLatencies(asio::Long* input, asio::Long* output) override {
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        // Each direction reports one buffer of latency, 256 frames with the default settings.
        if (input != nullptr) *input = g_standin.settings.bufferSize;
        if (output != nullptr) *output = g_standin.settings.bufferSize;
        return asio::kOk;
    }
    asio::Error getBufferSize(asio::Long* minSize, asio::Long* maxSize, asio::Long* preferred,
                              asio::Long* granularity) override {
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        // Smallest, largest and preferred size are the same and the granularity is 0, so the host
        // is left one choice, the size createBuffers insists on.
        const int size = g_standin.settings.bufferSize;
        if (minSize != nullptr) *minSize = size;
        if (maxSize != nullptr) *maxSize = size;
        if (preferred != nullptr) *preferred = size;
        if (granularity != nullptr) *granularity = 0;
        return asio::kOk;
    }
    asio::Error canSampleRate(asio::SampleRate) override { return asio::kOk; }
    asio::Error getSampleRate(asio::SampleRate* rate) override {
        if (rate == nullptr) return asio::kInvalidParameter;
        *rate = g_standin.rate.load();
        return asio::kOk;
    }
    asio::Error setSampleRate(asio::SampleRate rate) override {
        // A running thread picks this up when it times its next buffer. The host is not called
        // back, unlike in StandinChangeRate.
        g_standin.rate.store(rate);
        return asio::kOk;
    }
    asio::Error getClockSources(asio::ClockSource* clocks, asio::Long* count) override {
        if (clocks == nullptr || count == nullptr) return asio::kInvalidParameter;
        // Only one entry is written, so the caller's array needs room for just one; fields not set
        // below stay zero.
        std::memset(clocks, 0, sizeof(*clocks));
        std::snprintf(clocks->name, sizeof(clocks->name), "%s", "Internal");
        clocks->isCurrentSource = 1;
        *count = 1;
        return asio::kOk;
    }
    asio::Error setClockSource(asio::Long) override { return asio::kOk; }
    asio::Error getSamplePosition(asio::Samples* position, asio::TimeStamp* stamp) override {
        // The low 32 bits of the frame count. During a buffer switch this is the first frame of
        // that buffer, as Run moves frame_ on afterwards.
        if (position != nullptr) *position = {0, static_cast<std::uint32_t>(frame_.load())};
        if (stamp != nullptr) *stamp = {0, 0};
        return asio::kOk;
    }
    asio::Error getChannelInfo(asio::ChannelInfo* info) override {
        if (info == nullptr) return asio::kInvalidParameter;
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        // The host fills in isInput and channel before the call; they choose which limit applies,
        // and the other fields are the answer.
        const int count = info->isInput ? g_standin.settings.inputs : g_standin.settings.outputs;
        if (info->channel < 0 || info->channel >= count) return asio::kInvalidParameter;
        info->isActive = 1;
        info->channelGroup = 0;
        info->type = asio::kSampleInt32Lsb;
        // Channels count from 0 but their names from 1: input 0 is "In 1".
        std::snprintf(info->name, sizeof(info->name), "%s %d", info->isInput ? "In" : "Out",
                      static_cast<int>(info->channel) + 1);
        return asio::kOk;
    }
    asio::Error createBuffers(asio::BufferInfo* infos, asio::Long count, asio::Long size,
                              asio::Callbacks* callbacks) override;
    asio::Error disposeBuffers() override {
        // Same order as in the destructor: no thread may be using the channels when they are
        // freed.
        StopThread();
        FreeBuffers();
        std::lock_guard<std::mutex> lock(g_standin.mutex);
        g_standin.status.created = 0;
        ++g_standin.status.disposals;
        return asio::kOk;
    }
    asio::Error controlPanel() override { return asio::kNotPresent; }
    asio::Error future(asio::Long, void*) override { return asio::kInvalidParameter; }
    asio::Error outputReady() override { return asio::kNotPresent; }

    // The object that last created buffers, or null once it has freed them. The control exports
    // reach the host's callbacks through it.
    static StandinDriver* Current() { return current_.load(); }
    asio::Callbacks* HostCallbacks() { return callbacks_; }

private:
    struct Channel {
        bool input = false;
        int number = 0;
        // The two halves of the double buffer. The host holds raw pointers into them from
        // createBuffers on, so they must not be resized while it may use them.
        std::vector<std::int32_t> halves[2];
    };

    void Run();
    void FillInputs(int half, int frames);
    void RecordOutputs(int half, int frames);
    // Waits for the thread, which may first sleep out the rest of a buffer. A host may stop the
    // driver from inside a callback; a thread cannot join itself, so then it only clears the flag.
    // Call this without holding the mutex.
    void StopThread() {
        running_.store(false);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    void FreeBuffers() {
        channels_.clear();
        callbacks_ = nullptr;
        // The exchange clears current_ only if it still names this object, so an older driver
        // going away does not unhook a newer one. It needs a local because a failed exchange
        // overwrites it.
        StandinDriver* self = this;
        current_.compare_exchange_strong(self, nullptr);
    }

    // Starts with the creator's reference, which CreateInstance gives back after its
    // QueryInterface.
    std::atomic<long> refs_{1};
    std::vector<Channel> channels_;
    asio::Callbacks* callbacks_ = nullptr;
    int bufferSize_ = 0;
    // True only when the host answers 1 twice: that it knows the time-info selector, and that it
    // wants that form. Run picks the callback by it.
    bool timeInfo_ = false;
    std::thread thread_;
    std::atomic<bool> running_{false};
    // First frame of the buffer in progress, counted since the object was made. It is atomic
    // because the host can ask for the position from another thread.
    std::atomic<long long> frame_{0};
    static std::atomic<StandinDriver*> current_;
};

std::atomic<StandinDriver*> StandinDriver::current_{nullptr};

asio::Error StandinDriver::createBuffers(asio::BufferInfo* infos, asio::Long count, asio::Long size,
                                         asio::Callbacks* callbacks) {
    if (infos == nullptr || callbacks == nullptr || count <= 0 || size <= 0) {
        return asio::kInvalidParameter;
    }
    std::lock_guard<std::mutex> lock(g_standin.mutex);
    if (size != g_standin.settings.bufferSize) return asio::kInvalidMode;
    channels_.assign(static_cast<std::size_t>(count), Channel{});
    sv::StandinStatus& st = g_standin.status;
    // -1 means no such channel. The loop fills in the first two inputs and outputs in the order
    // the host listed them, which need not be channels 0 and 1.
    st.inputChannels[0] = st.inputChannels[1] = st.outputChannels[0] = st.outputChannels[1] = -1;
    int in = 0;
    int out = 0;
    for (int i = 0; i < count; ++i) {
        Channel& c = channels_[static_cast<std::size_t>(i)];
        c.input = infos[i].isInput != 0;
        c.number = infos[i].channelNum;
        const int limit = c.input ? g_standin.settings.inputs : g_standin.settings.outputs;
        // One channel number out of range refuses the whole request.
        if (c.number < 0 || c.number >= limit) {
            channels_.clear();
            return asio::kInvalidParameter;
        }
        for (auto& half : c.halves)
            half.assign(static_cast<std::size_t>(size), 0);
        // Taken after the halves have their final size, since assigning could move the samples and
        // leave the host with stale pointers.
        infos[i].buffers[0] = c.halves[0].data();
        infos[i].buffers[1] = c.halves[1].data();
        // For a host that asks for inputs 4, 5 and 6, this keeps 4 and 5; later ones get buffers
        // but no place in the status.
        if (c.input && in < 2) st.inputChannels[in++] = c.number;
        if (!c.input && out < 2) st.outputChannels[out++] = c.number;
    }
    callbacks_ = callbacks;
    bufferSize_ = size;
    // Drivers ask whether the host takes the time-info form of the buffer switch.
    timeInfo_ = callbacks->asioMessage != nullptr &&
                callbacks->asioMessage(asio::kSelectorSupported, asio::kSupportsTimeInfo, nullptr,
                                       nullptr) == 1 &&
                callbacks->asioMessage(asio::kSupportsTimeInfo, 0, nullptr, nullptr) == 1;
    st.created = 1;
    st.channelCount = count;
    st.bufferSize = size;
    st.timeInfo = timeInfo_ ? 1 : 0;
    st.rate = g_standin.rate.load();
    // Published last, so a control export that finds this object also finds its callbacks set.
    current_.store(this);
    return asio::kOk;
}

// Works out each sample from its absolute frame number, so the signal joins up across buffers
// without any kept phase. The caller holds the mutex.
void StandinDriver::FillInputs(int half, int frames) {
    const sv::StandinSettings& s = g_standin.settings;
    const long long start = frame_.load();
    int order = 0;
    for (Channel& c : channels_) {
        if (!c.input) continue;
        std::int32_t* samples = c.halves[half].data();
        for (int i = 0; i < frames; ++i) {
            const long long f = start + i;
            double v = 0.0;
            if (s.signal == sv::kStandinImpulses && s.impulsePeriod > 0) {
                // With period 48000, offset 0 and buffers of 256, the second impulse is frame
                // 48000: sample 128 of the buffer starting at 47872. Testing the offset first
                // keeps the remainder from seeing a negative number.
                v = f >= s.impulseOffset && (f - s.impulseOffset) % s.impulsePeriod == 0
                        ? s.amplitude
                        : 0.0;
            } else if (s.signal == sv::kStandinSine) {
                // The first input the host took gets 440 Hz, the second 880 Hz and so on, which
                // tells them apart. It goes by position in the host's list, not by channel number.
                v = s.amplitude * std::sin(2.0 * 3.14159265358979 * 440.0 * (order + 1) *
                                           static_cast<double>(f) / g_standin.rate.load());
            }
            // Full scale is 2147483648, one more than an int32 holds, so the top is cut to
            // 0.99999; -1.0 just fits. An amplitude of 0.5 becomes 1073741824.
            samples[i] = static_cast<std::int32_t>(std::clamp(v, -1.0, 0.99999) * 2147483648.0);
        }
        ++order;
    }
}

// Appends one half of the first two outputs to the recordings. The caller holds the mutex and must
// have let the host fill the half first.
void StandinDriver::RecordOutputs(int half, int frames) {
    sv::StandinStatus& st = g_standin.status;
    const Channel* outs[2] = {nullptr, nullptr};
    int n = 0;
    for (const Channel& c : channels_) {
        if (!c.input && n < 2) outs[n++] = &c;
    }
    for (int i = 0; i < frames; ++i) {
        const auto at = static_cast<std::size_t>(st.recorded);
        // A full recording keeps its earliest frames and drops the rest, even in mid-buffer: with
        // room for 100 frames, a first buffer of 256 stores 100.
        if (at >= g_standin.recordL.size()) break;
        // Undoes the scaling of FillInputs, so 1073741824 is recorded as 0.5. An output the host
        // did not ask for is recorded as silence.
        g_standin.recordL[at] =
            outs[0] != nullptr
                ? static_cast<float>(outs[0]->halves[half][static_cast<std::size_t>(i)]) /
                      2147483648.0f
                : 0.0f;
        g_standin.recordR[at] =
            outs[1] != nullptr
                ? static_cast<float>(outs[1]->halves[half][static_cast<std::size_t>(i)]) /
                      2147483648.0f
                : 0.0f;
        ++st.recorded;
    }
}

// The hardware's clock: one buffer switch every buffer's time, alternating the halves.
void StandinDriver::Run() {
    // Deadlines are added up from this start instead of from each wake-up, so a late wake-up does
    // not make the clock drift.
    auto next = std::chrono::steady_clock::now();
    int half = 0;
    static char timeRecord[256] = {};
    while (running_.load()) {
        // Read again for each buffer so that rate changes take effect. The floor of 1000 prevents
        // a division by zero and endless sleeps; 256 frames last 5333333 ns at 48000.
        const double rate = std::max(1000.0, g_standin.rate.load());
        next += std::chrono::nanoseconds(static_cast<long long>(bufferSize_ * 1e9 / rate));
        std::this_thread::sleep_until(next);
        // stop may have come during the sleep, and then the host must not get another switch.
        if (!running_.load()) break;
        {
            // Held for the filling alone and released before the callback, so the host can call
            // driver methods that lock it from inside the switch.
            std::lock_guard<std::mutex> lock(g_standin.mutex);
            FillInputs(half, bufferSize_);
        }
        if (timeInfo_) {
            callbacks_->bufferSwitchTimeInfo(reinterpret_cast<asio::Time*>(timeRecord), half, 0);
        } else {
            callbacks_->bufferSwitch(half, 0);
        }
        {
            // The host writes its outputs during the callback, so they can be recorded only once
            // it has returned.
            std::lock_guard<std::mutex> lock(g_standin.mutex);
            RecordOutputs(half, bufferSize_);
            ++g_standin.status.switches;
        }
        frame_ += bufferSize_;
        half ^= 1;
    }
}

// There is one static factory, so it is not counted: AddRef and Release return fixed numbers and
// nothing deletes it.
class StandinFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* driver = new StandinDriver();
        // On success the object has two references and the Release below leaves the caller's one.
        // For an unknown interface it still has one, and the same Release deletes it.
        const HRESULT hr = driver->QueryInterface(id, out);
        driver->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};
StandinFactory g_factory;

LONG SetText(HKEY root, const char* path, const char* name, const char* value) {
    HKEY key = nullptr;
    LONG r = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return r;
    // A null name sets the key's default value. The size includes the terminator, as REG_SZ data
    // should.
    r = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    return r;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID id, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(id, StandinClsid())) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

HRESULT WINAPI DllCanUnloadNow() {
    std::lock_guard<std::mutex> lock(g_standin.mutex);
    return g_standin.status.objects == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

// Registers as an ASIO driver does: its class and server, and its entry in the driver list.
HRESULT WINAPI DllRegisterServer() {
    char path[MAX_PATH] = {};
    // The server path registered is wherever this copy of the DLL was loaded from, so moving the
    // file means registering again.
    if (GetModuleFileNameA(g_module, path, MAX_PATH) == 0) return E_FAIL;
    char classKey[128] = {};
    std::snprintf(classKey, sizeof(classKey), "CLSID\\%s\\InprocServer32", sv::kStandinClsid);
    char driverKey[128] = {};
    std::snprintf(driverKey, sizeof(driverKey), "SOFTWARE\\ASIO\\%s", sv::kStandinKey);
    // Tried in order up to the first failure. Writing to these roots normally takes an elevated
    // process; without it the answer is E_FAIL.
    if (SetText(HKEY_CLASSES_ROOT, classKey, nullptr, path) != ERROR_SUCCESS ||
        SetText(HKEY_CLASSES_ROOT, classKey, "ThreadingModel", "Apartment") != ERROR_SUCCESS ||
        SetText(HKEY_LOCAL_MACHINE, driverKey, "CLSID", sv::kStandinClsid) != ERROR_SUCCESS ||
        SetText(HKEY_LOCAL_MACHINE, driverKey, "Description", sv::kStandinName) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WINAPI DllUnregisterServer() {
    char driverKey[128] = {};
    std::snprintf(driverKey, sizeof(driverKey), "SOFTWARE\\ASIO\\%s", sv::kStandinKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, driverKey);
    char classKey[128] = {};
    std::snprintf(classKey, sizeof(classKey), "CLSID\\%s\\InprocServer32", sv::kStandinClsid);
    // RegDeleteKey does not remove a key that has subkeys, so InprocServer32 goes before its
    // parent. Results are ignored, so unregistering twice still succeeds.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, classKey);
    std::snprintf(classKey, sizeof(classKey), "CLSID\\%s", sv::kStandinClsid);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, classKey);
    return S_OK;
}

void StandinConfigure(const sv::StandinSettings* settings) {
    if (settings == nullptr) return;
    std::lock_guard<std::mutex> lock(g_standin.mutex);
    // Signal and amplitude apply from the next buffer filled. A new buffer size waits for the next
    // createBuffers, as the thread keeps the size it was created with.
    g_standin.settings = *settings;
    g_standin.rate.store(settings->rate);
    // A negative length counts as 0 and turns recording off.
    const auto frames = static_cast<std::size_t>(std::max(0, settings->recordFrames));
    g_standin.recordL.assign(frames, 0.0f);
    g_standin.recordR.assign(frames, 0.0f);
    g_standin.status.recorded = 0;
}

void StandinGetStatus(sv::StandinStatus* out) {
    if (out == nullptr) return;
    std::lock_guard<std::mutex> lock(g_standin.mutex);
    *out = g_standin.status;
    // The stored rate dates from the last createBuffers, so the copy gets the one in force now.
    out->rate = g_standin.rate.load();
}

int StandinRecorded(float* left, float* right, int maxFrames) {
    std::lock_guard<std::mutex> lock(g_standin.mutex);
    const int n = std::min(maxFrames, g_standin.status.recorded);
    for (int i = 0; i < n; ++i) {
        // Either pointer may be null to skip that side.
        if (left != nullptr) left[i] = g_standin.recordL[static_cast<std::size_t>(i)];
        if (right != nullptr) right[i] = g_standin.recordR[static_cast<std::size_t>(i)];
    }
    return n;
}

void StandinClearRecord() {
    std::lock_guard<std::mutex> lock(g_standin.mutex);
    // The old samples stay in place, but StandinRecorded reads only up to this position, and new
    // ones overwrite them.
    g_standin.status.recorded = 0;
}

void StandinChangeRate(double rate) {
    // Stored before the callback so that a host asking for the rate from inside it gets the new
    // one. It is kept even when no driver has buffers.
    g_standin.rate.store(rate);
    StandinDriver* driver = StandinDriver::Current();
    if (driver != nullptr && driver->HostCallbacks() != nullptr) {
        driver->HostCallbacks()->sampleRateDidChange(rate);
    }
}

int StandinRequestReset() {
    StandinDriver* driver = StandinDriver::Current();
    // 0 also means that no driver has buffers, so a caller cannot tell that from a host that
    // answered 0.
    if (driver == nullptr || driver->HostCallbacks() == nullptr) return 0;
    return static_cast<int>(
        driver->HostCallbacks()->asioMessage(asio::kResetRequest, 0, nullptr, nullptr));
}

}  // extern "C"
