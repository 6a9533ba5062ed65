// Load and save of settings documents at the two sizes that matter: the state of the largest
// device with its snapshots (about 240,000 items) and the small preferences file. A general XML
// parser reads the same text for scale.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/text.h"
#include "doc_text.h"
#include "model/xml_settings_doc.h"

namespace {

// Nine numbers, current value and eight snapshots, as a device state stores them.
constexpr char kValueList[] = "-300.00,-300.00,-300.00,0.00,-6.50,-300.00,-300.00,-300.00,12.00,";

// Fills a document to the size of a full device state. The channel rows give 3 x 36 x 100 = 10,800
// items, the crosspoints 3 x 180 x 424 = 228,960, and with 65 globals and the version the total is
// 239,826. Changing a loop bound changes the load that all device benchmarks measure, so their
// results are then no longer comparable with earlier ones.
void BuildDeviceState(CXmlSettingsDoc& doc) {
    const char* section = "Quorvel23891045";
    char key[50];
    doc.SetInt(section, "General", "Version", 1200);
    static const char* const kRows[] = {"Inputs", "Playbacks", "Outputs"};
    for (const char* row : kRows) {
        for (int parameter = 0; parameter < 36; ++parameter) {
            for (int channel = 0; channel < 100; ++channel) {
                // The width of two is a minimum: channel 7 becomes 07, while column 423 keeps its
                // three digits. The longest key, Group Flags 179 423, has 19 characters and fits
                // the buffer.
                std::snprintf(key, sizeof(key), "Param%02i %02i", parameter, channel);
                doc.SetString(section, row, key, kValueList, 1);
            }
        }
    }
    static const char* const kCrosspoints[] = {"Slider", "Pan", "Group Flags"};
    for (const char* crosspoint : kCrosspoints) {
        for (int row = 0; row < 180; ++row) {
            for (int column = 0; column < 424; ++column) {
                std::snprintf(key, sizeof(key), "%s %02i %02i", crosspoint, row, column);
                doc.SetString(section, "Mixer", key, kValueList, 1);
            }
        }
    }
    for (int global = 0; global < 65; ++global) {
        std::snprintf(key, sizeof(key), "Global%02i", global);
        doc.SetFloat(section, "General", key, global * 0.5f);
    }
}

// Builds the small document: 16 preference keys with values cycling through 0 to 3, two settings
// and 30 preset names, 48 items in all. At this size fixed costs per document weigh far more than
// they do in the device state.
void BuildPreferences(CXmlSettingsDoc& doc) {
    static const char* const kKeys[] = {"UseD2D",
                                        "FSCntOVR",
                                        "HoldTime",
                                        "Plus3db",
                                        "LinkRev",
                                        "LinkRevMain",
                                        "ResetBalPan",
                                        "DisableDbClickFader",
                                        "IgnoreMainVol",
                                        "DynMeterCompExp",
                                        "DynMeterGain",
                                        "DynMeterAlev",
                                        "AlwaysUseSonvistaSettings",
                                        "SeparateMadiPorts",
                                        "DisableADM",
                                        "BrightnessCorrection"};
    int n = 0;
    for (const char* key : kKeys)
        doc.SetInt("Preferences", "Preferences", key, n++ % 4);
    doc.SetInt("Preferences", "Settings", "AllwaysOnTop", 0);
    doc.SetInt("Preferences", "Settings", "DeactivateScreenSaver", 0);
    char key[32], name[64];
    for (int slot = 1; slot <= 30; ++slot) {
        std::snprintf(key, sizeof(key), "Name%i", slot);
        std::snprintf(name, sizeof(name), "Live set %i", slot);
        doc.SetString("QuickWorkspace", "Presets", key, name);
    }
}

// Pairs a document with its own text, so that loading and saving work on the same content and each
// can be checked against the other. The text is taken after the build function has filled the
// document, and the benchmarks treat both as read-only.
struct Fixture {
    CXmlSettingsDoc doc;
    std::string text;
    explicit Fixture(void (*build)(CXmlSettingsDoc&)) {
        build(doc);
        text = DocumentText(doc);
    }
};

// Built on the first call and then shared by the device benchmarks, since filling it takes many
// thousands of insertions. The object is deliberately held by pointer and not deleted, so no
// destructor runs for it at exit.
Fixture& DeviceState() {
    static Fixture* fixture = new Fixture(BuildDeviceState);
    return *fixture;
}

Fixture& Preferences() {
    static Fixture* fixture = new Fixture(BuildPreferences);
    return *fixture;
}

// Called after the timing loop, when the iteration count is final. The product is formed in 64
// bits because a large text times many iterations can pass the range of 32; a text of 25 MB would
// do so after 86 iterations.
void Report(benchmark::State& state, const Fixture& fixture) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fixture.text.size()));
    state.counters["items"] = fixture.doc.ItemCount();
    state.counters["bytes"] = static_cast<double>(fixture.text.size());
}

// Into the same document again, as a device model reloads its state: the item blocks are reused.
void Load(benchmark::State& state, Fixture& fixture) {
    // Created outside the loop, so neither its construction nor its destruction is timed.
    auto doc = std::make_unique<CXmlSettingsDoc>();
    for (auto _ : state) {
        const int result = doc->ParseText(fixture.text.data(), fixture.text.size(), nullptr);
        benchmark::DoNotOptimize(result);
    }
    // Checked once after the loop. Since the same document was loaded again and again, an equal
    // count also shows that repeated loads do not pile up items.
    if (doc->ItemCount() != fixture.doc.ItemCount()) state.SkipWithError("items lost");
    Report(state, fixture);
}

// Into a new document each time, as a device model's first load at start-up: the item blocks are
// new memory.
void LoadFresh(benchmark::State& state, Fixture& fixture) {
    int items = 0;
    for (auto _ : state) {
        // Construction and destruction of the document both fall inside the timed body here,
        // unlike in Load.
        auto doc = std::make_unique<CXmlSettingsDoc>();
        benchmark::DoNotOptimize(doc->ParseText(fixture.text.data(), fixture.text.size(), nullptr));
        // The count has to be copied out, because the document is gone at the end of each pass.
        items = doc->ItemCount();
    }
    if (items != fixture.doc.ItemCount()) state.SkipWithError("items lost");
    Report(state, fixture);
}

void Save(benchmark::State& state, Fixture& fixture) {
    std::string out;
    // Memory for the whole text is reserved in advance and the string is reused, so growth of the
    // output does not distort the time of the save.
    out.reserve(fixture.text.size());
    for (auto _ : state) {
        out.clear();
        // The text arrives in pieces, and the callback appends each one in order. The comparison
        // after the loop depends on that order.
        fixture.doc.WriteText(
            [&](const char* data, int size) {
                out.append(data, static_cast<std::size_t>(size));
                return 1;
            },
            nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // The full comparison runs outside the timed loop and covers the output of the last pass.
    if (out != fixture.text) state.SkipWithError("text differs");
    Report(state, fixture);
}

// Parses into a new tree in each pass, so it compares best with LoadFresh. load_buffer works on a
// private copy, which leaves the shared text intact and makes the copying part of the measured
// time. parse_fragment lets the parser accept text without a single root element.
void PugixmlParse(benchmark::State& state, Fixture& fixture) {
    for (auto _ : state) {
        pugi::xml_document xml;
        const pugi::xml_parse_result result = xml.load_buffer(
            fixture.text.data(), fixture.text.size(), pugi::parse_default | pugi::parse_fragment);
        if (!result) state.SkipWithError(result.description());
        benchmark::DoNotOptimize(xml.first_child());
    }
    Report(state, fixture);
}

// Through the settings folder on disk: the save includes writing the data through to the disk.
class BenchFolder {
public:
    // Points the global settings folder at a directory under the system's temporary path, so that
    // LoadFile and SaveFile work there. An object of this class must exist before the first file
    // call and outlive the last one. The folder name is fixed, so two runs at the same time would
    // share it.
    BenchFolder() {
        std::error_code ec;
        path_ = std::filesystem::temp_directory_path(ec) / "sv-settings-bench";
        std::filesystem::create_directories(path_, ec);
        sv::CopyText(g_SettingsFolder, path_.string().c_str());
    }
    // Deletes the folder with everything in it and empties the global path again. The error_code
    // overload reports a failure through ec, so a leftover file does not raise an exception from
    // the destructor.
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        g_SettingsFolder[0] = '\0';
    }

private:
    std::filesystem::path path_;
};

void LoadFile(benchmark::State& state, Fixture& fixture) {
    BenchFolder folder;
    // One save before the loop provides the file; the timed part only reads and parses it.
    fixture.doc.SaveFile("bench.xml");
    auto doc = std::make_unique<CXmlSettingsDoc>();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->LoadFile("bench.xml", 1));
    if (doc->ItemCount() != fixture.doc.ItemCount()) state.SkipWithError("items lost");
    Report(state, fixture);
}

void SaveFile(benchmark::State& state, Fixture& fixture) {
    // Declared first, so the folder is still there for every save and is removed when the function
    // returns. Each pass writes to the same file name.
    BenchFolder folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.doc.SaveFile("bench.xml"));
    Report(state, fixture);
}

// The wrappers from here on bind a benchmark body to one of the two documents. The document is
// fetched as an argument, before the body starts its loop, so building it on first use is not part
// of the measured time.
void BM_DeviceStateLoad(benchmark::State& state) {
    Load(state, DeviceState());
}
void BM_DeviceStateLoadFresh(benchmark::State& state) {
    LoadFresh(state, DeviceState());
}
void BM_DeviceStateSave(benchmark::State& state) {
    Save(state, DeviceState());
}
void BM_DeviceStatePugixmlParse(benchmark::State& state) {
    PugixmlParse(state, DeviceState());
}
void BM_DeviceStateLoadFile(benchmark::State& state) {
    LoadFile(state, DeviceState());
}
void BM_DeviceStateSaveFile(benchmark::State& state) {
    SaveFile(state, DeviceState());
}
void BM_PreferencesLoad(benchmark::State& state) {
    Load(state, Preferences());
}
void BM_PreferencesLoadFresh(benchmark::State& state) {
    LoadFresh(state, Preferences());
}
void BM_PreferencesSave(benchmark::State& state) {
    Save(state, Preferences());
}
void BM_PreferencesPugixmlParse(benchmark::State& state) {
    PugixmlParse(state, Preferences());
}
void BM_PreferencesLoadFile(benchmark::State& state) {
    LoadFile(state, Preferences());
}
void BM_PreferencesSaveFile(benchmark::State& state) {
    SaveFile(state, Preferences());
}

// The unit only affects how times are printed. Device state results are given in milliseconds.
BENCHMARK(BM_DeviceStateLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceStateLoadFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceStatePugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceStateSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceStateLoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceStateSaveFile)->Unit(benchmark::kMillisecond);
// The preferences document has 48 items against nearly 240,000, so its times are shown in
// microseconds to stay readable.
BENCHMARK(BM_PreferencesLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferencesLoadFresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferencesPugixmlParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferencesSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferencesLoadFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreferencesSaveFile)->Unit(benchmark::kMicrosecond);

}  // namespace
