#pragma once
// CDspModelGroup: what the model groups of the register-word DSP units share (the Brisanta QX,
// QRX and 612, and the QX+). Their units keep a mixer of their own and report its values back
// as register words, which reach the model by the same rules on every unit; the QX and the QX+
// carry the same recorder, driven by the same commands.
//
// Threads: reports are taken on the device tick under the model's lock; the recorder operations
// come from the GUI thread, the remotes and the program keys and take the lock themselves.

#include <cstdint>

#include "model/dev_settings.h"
#include "model/groups/dsp_question.h"
#include "model/groups/dsp_recorder.h"

class CDspModelGroup : public CDevSettings {
public:
    ~CDspModelGroup() override;

    int GetRecorderStatus(RecorderStatus* out) override;
    // Refused (0) while the unit is not connected: a command must not wait in the queue for a
    // unit that is gone.
    int SendRecorderCommand(int command, int argument) override;
    int RecorderTransport(int action) override;
    int IsRecorderState(int which) override;
    // out: room for kRecorderTimeTextMax characters.
    int GetRecorderTimeText(char* out) override;
    int CanChangeRecordEnable() override;
    int IsRecorderPlaying() override;

    const CDspRecorder& Recorder() const { return recorder_; }

protected:
    // recorderWordBase: the high byte of the unit's recorder commands.
    explicit CDspModelGroup(std::uint32_t recorderWordBase) : recorderWordBase_(recorderWordBase) {}

    virtual bool HasRecorder() const = 0;
    bool IsConnected() const;
    int Queue(std::uint32_t word);

    // Recorder status register 0..16 from the unit.
    void OnRecorderReport(int reg, int v);

    // A value the unit reported: "stored" goes in as the device's own change, "set" through
    // the linked effects of a change by the device client. NoteReported sees every record a
    // report reached, with its value before.
    void StoreReported(SettingRecord* r, float value);
    void SetReported(const ParamAddress& a, float value, int internal);
    virtual void NoteReported(SettingRecord*, float) {}

    // The rules every DSP unit's reports follow.
    void ApplyInputRow(int input, int param, float value);
    void ApplyOutputRow(int output, int param, int v, float value);
    // The output's own cell: register 0 its level (v / 10 dB), 1 its pan (v / 100).
    void ApplyOwnCellReport(int output, int reg, int v, bool holding);
    void ApplyGlobalReport(int param, int v, bool extendedReverbList);
    // The reverb algorithm as the units with the extended list number it, and back.
    // One entry of the unit's reported input-byte tables: bytes 2 x entry (high byte of v) and
    // 2 x entry + 1 (low byte); in the first table a byte above 30 stands for -128.
    void StoreInputBytes(int table, int entry, int v);
    static int AlgorithmToDevice(int algorithm);
    static int AlgorithmFromDevice(int v);

    CDeviceQuestion question_;
    CDspRecorder recorder_;

private:
    std::uint32_t recorderWordBase_ = 0;
};
