#pragma once
// What the device objects of the host-FX families need of the host-side reverb and echo and of
// the ASIO host that runs it. The engine and the host are built elsewhere; until the program
// provides them, no engine is made and no host is present, and every host-FX step is skipped.

#include <cstdint>
#include <memory>

namespace sv {

class CCardIO;

// A device's software reverb and echo, controlled by FX register words.
class CHostFxEngineLink {
public:
    virtual ~CHostFxEngineLink() = default;
    // Applies one FX register word; 1 while reverb or echo is on.
    virtual int ApplyRegisterWord(std::uint32_t word, int recompute) = 0;
    // The minimum pre-delay in whole milliseconds while reverb or echo is on, else 0.
    virtual int GetMinPreDelayMs() = 0;
};

// The ASIO host: runs one device's engine on the device's own ASIO driver.
class CAsioHostLink {
public:
    virtual ~CAsioHostLink() = default;
    virtual int IsAttachedTo(const CCardIO* device) = 0;
    // Attaches the device with its engine; 1 when the device is attached afterwards.
    virtual int Attach(CCardIO* device, CHostFxEngineLink* engine, int unused, int type) = 0;
    virtual void Detach(CCardIO* device) = 0;
    virtual int HasRateChanged(CCardIO* device) = 0;
    virtual void OnRateChange(CCardIO* device, CHostFxEngineLink* engine) = 0;
};

// The program's ASIO host; null while there is none ("ASIO host present" is a non-null answer).
CAsioHostLink* AsioHost();
void SetAsioHost(CAsioHostLink* host);

// Makes the engine of one host-FX device; null while the program has no engine.
using HostFxEngineMaker = std::unique_ptr<CHostFxEngineLink> (*)();
void SetHostFxEngineMaker(HostFxEngineMaker maker);
std::unique_ptr<CHostFxEngineLink> MakeHostFxEngine();

}  // namespace sv
