// A Pocketra on its simulated driver with the stand-in ASIO driver registered: switching the
// reverb on and sending an input to it in the model reaches the engine through the device object,
// the device object attaches to the ASIO host, and the stand-in records the reverb's tail on the FX
// return outputs; switching it off releases the driver.

#include "host_fx_fixture.h"

namespace model_test {
namespace {

class PocketraHostFxTest : public HostFxTest {
protected:
    void SetUp() override { Start({"standin", sv::kStandinName, 0, 5, "Pocketra (1)"}); }
};

TEST_F(PocketraHostFxTest, TheReverbSetInTheModelPlaysOnTheDriversFxReturn) {
    CheckReverbOnFxChannels(10, 12);  // the Pocketra's FX send and return
}

}  // namespace
}  // namespace model_test
