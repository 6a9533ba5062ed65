// A Lumbrix Pro on its simulated USB 3 driver with the stand-in registered as its ASIO driver:
// the reverb switched on in the model reaches the engine through the USB 3 device object, which
// attaches to the ASIO host on the Lumbrix Pro's own driver and FX channels; the stand-in records
// the reverb's tail; switching it off releases the driver.

#include "host_fx_fixture.h"

namespace model_test {
namespace {

class LumbrixProHostFxTest : public HostFxTest {
protected:
    // The host looks for the Lumbrix Pro's own driver by its name; the FX channels sit behind
    // the Lumbrix Pro's 68, so the stand-in offers 70.
    void SetUp() override {
        Start({"ASIO Lumbrix USB", "ASIO Lumbrix USB", 70, 29, "Lumbrix Pro (1)"});
    }
};

TEST_F(LumbrixProHostFxTest, TheReverbSetInTheModelPlaysOnTheDriversFxReturn) {
    CheckReverbOnFxChannels(68, 68);  // the Lumbrix Pro's FX send and return
}

}  // namespace
}  // namespace model_test
