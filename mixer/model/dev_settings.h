#pragma once
// CDevSettings: the complete mixer state of one device and the only road by which the rest of the
// program reads or changes it. Every change ends in SetParam; user-level changes enter through
// SetParamByAddress, which adds the linked effects that make the mixer behave as one console.
//
// Threads: the GUI thread and the device tick share a model. Operations that change it take the
// model's lock (the tick takes it with try_lock and skips a tick it cannot get); it is recursive
// because the linked effects re-enter the public operations. Readers of single values (GetParam,
// IsChangedFor, TakeClientDirty, IsStereo) need no lock: values, change flags and dirty words are
// atomic, and a reader clears its change flag before it reads the value, so no change is lost.

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/function_ref.h"
#include "base/periodic_tick.h"
#include "device/level_meter.h"
#include "model/device_object.h"
#include "model/layout_data.h"
#include "model/mix_cells.h"
#include "model/param_tables.h"
#include "model/remote_types.h"
#include "model/undo_buffer.h"
#include "model/xml_settings_doc.h"
#include "remote/aux_device.h"
#include "remote/midi_remote.h"
#include "remote/osc_remote.h"
#include "remote/program_keys.h"

struct RecorderStatus;

inline constexpr int kMaxChannels = 200;
inline constexpr int kDeviceNameMax = 100;
inline constexpr int kSnapshotNameMax = 30;
inline constexpr int kChannelNameMax = 12;
inline constexpr int kNameRingSize = 1000;
inline constexpr int kMirrorGroupCount = 64;
inline constexpr int kRoomTableSize = 15;
// The change threshold of SetParam.
inline constexpr float CHANGE_THRESHOLD = 0.006f;
// ExportMeters: 5 floats per channel (peak dB, hold dB, RMS dB, unused, over flag as an int32),
// 200 channels per row, rows inputs, playbacks, outputs.
inline constexpr int kMeterExportFloatsPerChannel = 5;
inline constexpr int kMeterExportRowFloats = kMeterExportFloatsPerChannel * kMaxChannels;
inline constexpr int kMeterExportFloats = 3 * kMeterExportRowFloats;

class CDevSettings {
public:
    CDevSettings();
    virtual ~CDevSettings();
    CDevSettings(const CDevSettings&) = delete;
    CDevSettings& operator=(const CDevSettings&) = delete;

    // ---- Virtual operations the model groups override, in their slot order ----
    virtual void InitDevice() {}
    virtual void PrepareSuspend() {}
    virtual int GetFirmwareVersion() { return 0; }
    virtual int StandAloneMidiOption(int set, int value);
    virtual int CcModeOnDisconnectOption(int set, int value);
    virtual int GetInfoText(char* buf, int size);
    virtual void ReservedOp1(int, int, int) {}
    virtual int ReservedOp2(int) { return 0; }
    virtual void SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int flag);
    virtual void LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int flag);
    virtual int GetRecorderStatus(RecorderStatus* out);
    virtual int SendRecorderCommand(int command, int argument);
    virtual int RecorderTransport(int action);
    virtual int IsRecorderState(int which);
    virtual int GetRecorderTimeText(char* out);
    virtual int GetWarningText(char* out);
    // The engine hands a model group a send's gain only when it differs from the one it last
    // handed for that crosspoint (with the level and pan, where the model takes them), and
    // hands it again on the next full pass when SetMatrixGain or SetMatrixGainPan returns 0. A
    // group therefore returns 0 whenever it did not write a gain it was handed (a write hold-off,
    // a refused request). The engine forgets what it handed whenever the model forgets the
    // device side (open, reconnect, resume, leaving no-control mode, a sample-rate change, an
    // output pair conversion); a group that forgets its own shadow at any other time calls
    // ResendMixGains.
    virtual void InvalidateMixCache() {}
    virtual void FlushToDevice(int fullPass, std::uint32_t muteMask);
    virtual void PollDeviceEvents() {}
    virtual void ReservedOp3(int) {}
    virtual int GetReadBackCount() { return 0; }
    virtual void InvalidateChannelPair(int chA, int chB);
    virtual int SetMatrixGain(int channel, int section, int output, float gain, float level,
                              float pan);
    virtual int SetMatrixGainPan(int channel, int section, int output, float levelDb, float pan);
    virtual void FlushPendingBlocks() {}
    virtual void ApplyDeviceReadback(int word, int value, int phase);
    virtual int InitTypeDefaults(int deviceType, int flag);
    virtual int CanChangeRecordEnable() { return 0; }
    virtual int IsRecorderPlaying() { return 0; }

    // ---- Life cycle ----
    // Allocates the records for the device type, resets the mix, loads the last state, opens the
    // device and starts the device tick. Returns 1, or 0 when called twice.
    int Init(const char* deviceName, int deviceType, int deviceIndex, int variant);
    // Acts only while the device is absent or lost; returns present.
    int OpenDevice(int deviceIndex, int variant);
    void Reconnect();
    // Stops the device tick and waits for a running one. The destructor calls it first; a model
    // group whose overrides the tick reaches calls it first in its own destructor, so that no
    // tick runs into a half-destroyed object.
    void StopDeviceTick();

    // ---- Device tick ----
    // The periodic callback (parameter: the model). Skips the tick when the previous one still
    // runs or the model is busy; runs the body only when more than 10 ms passed since the last.
    static void TimerCallback(void* model);
    void PollDevice();
    void CheckDeviceStatus();
    int Recall(ClientId clientId);
    void ApplyVolumeKnob(int output, float dB);

    // ---- Hardware-mix engine ----
    // One pass: recomputes the gains when a full pass is due and hands them to the model group.
    // Returns 1 for a full pass.
    int RunMixEngine(int noFlush);
    // After the system resumes: the device side is reset (InitDevice) and every gain is handed
    // again.
    void ResumeDevice();
    float GetOutputGainFactor(int output) const;
    int IsMonitorOverride(int output) const;
    int GetOutputMuteState(int output) const;
    int EnginePassCounter() const { return enginePassCounter_; }
    bool IsRateChanged() const { return rateChanged_ != 0; }

    // ---- Level meters ----
    int ProcessMeters();
    // out holds kMeterExportFloats floats.
    int ExportMeters(float* out, int altIn, int altOut);
    float GetLevelDb(int row, int channel, int hold);

    // ---- Address resolution ----
    SettingRecord* ResolveAddress(const ParamAddress* address);
    const ParamDescriptor* GetDescriptor(const ParamAddress* address) const;
    int GetCellIndex(int channel, int section, int row) const;
    bool IsStereo(int channel, int section) const;
    int GetClientSlot(ClientId clientId) const;

    // ---- Clients and dirty words ----
    int RegisterClient(ClientId clientId, int value);
    int UnregisterClient(ClientId clientId);
    int TakeClientDirty(ClientId clientId, int viewFlag, int second);
    int CountClients(int value) const;
    void MarkViewsDirty(int fixedOnly);
    int TakeModifiedFlag(int clear);
    int TakePendingKeyCode(int clear);
    int IsChangedFor(const ParamAddress* address, ClientId clientId);
    int GetDefaultValue(const ParamAddress* address, float* out);
    int PeekDirtyWord(int index) const;

    // ---- Accessors ----
    int GetDeviceType() const { return deviceType_; }
    int GetConnectionVariant() const { return variant_; }
    std::uint32_t GetFeatureFlags() const { return featureFlags_; }
    int CopyDeviceName(char* out, int size) const;
    int GetDevicePath(char* out);
    int GetGlobalInt(int index) const;
    float GetGlobal(int index) const;
    int GetActiveMainOutput() const;
    int GetMonitorOutput() const;
    int GetSampleRateIndex(int poll);
    int GetSpeedMode() const;
    float GetDspLoad() const { return dspLoad_; }
    int GetChannelCount(int section) const;
    int GetChannelRanges(int section, ChannelRange* out, int force);
    bool IsChannelInActiveRange(int section, int channel, int force);
    bool IsChannelAvailable(int section, int channel, int capabilityBit);
    bool HasCurrentFirmware() const;
    void SetViewHint(int hint) { viewHint_ = hint; }
    int GetViewHint() const { return viewHint_; }
    int DispatchProgramKey(int code);
    CProgramKeys& GetProgramKeys() { return programKeys_; }
    const std::uint8_t* GetMirrorGroup(int output) const;
    int GetDeviceInputByte(int channel, int section, int which) const;
    void RequestFlashSetup(int n) { standAloneSetupRequest_ = n; }
    // The stand-alone setup the user asked the device to store (-1 none).
    int FlashSetupRequest() const { return standAloneSetupRequest_; }
    int CopySnapshotName(int index, char* dst, int dstSize, int which);
    int InputCount() const { return nIn_; }
    int PlaybackCount() const { return nPb_; }
    int OutputCount() const { return nOut_; }
    int StripCount() const { return stripCount_; }
    int MixModifiedCount() const { return mixModified_; }
    bool IsFrozen() const { return frozen_.load(std::memory_order_acquire) != 0; }
    void SetFrozen(bool frozen) { frozen_.store(frozen ? 1 : 0, std::memory_order_release); }
    int IsPresent() const { return present_.load(std::memory_order_acquire); }
    int IsLost() const { return lost_.load(std::memory_order_acquire); }
    int UserActivityCountdown() const { return userActivity_.load(std::memory_order_relaxed); }
    std::uint32_t GroupBitsInUseCache() const {
        return groupBitsInUse_.load(std::memory_order_relaxed);
    }
    void SetGroupBitsInUseCache(std::uint32_t bits) {
        groupBitsInUse_.store(bits, std::memory_order_relaxed);
    }
    void SetDeviceStatusWord(int section, int channel, std::uint32_t bits);
    float GetRoomTable(int which, int algorithm) const;
    // The model's lock: GUI-thread mutators hold it; the device tick takes it with try_lock.
    std::recursive_mutex& ModelMutex() { return mutex_; }

    // ---- Set and get ----
    int SetParam(SettingRecord* record, float value, int sourceSlot, int snapshotIndex,
                 int internal);
    int GetParam(const ParamAddress* address, float* out, ClientId clientId);
    void GetCellSliderPan(int channel, int section, int row, float* slider, float* pan);
    int SyncStereoPartner(int crosspointsOnly);
    bool IsGroupInUse(const ParamAddress* address);
    void GetRoutedOutputs(int channel, int section, int* perRow);
    int SetChannelName(const ParamAddress* address, const char* text, ClientId clientId);
    int GetChannelDisplayName(const ParamAddress* address, char* out, int outSize, int withLabel);
    void ResetChannelNames();
    int SetSnapshotName(int index, const char* text, ClientId clientId, int which);
    // Keeps a value that is later used as an index inside its descriptor range and the device's
    // channel counts; every store of a current or snapshot value passes through it.
    float LimitIndexValue(const SettingRecord* record, float value) const;

    // ---- Set by address ----
    int SetParamByAddress(const ParamAddress* address, float value, ClientId clientId,
                          int internal);

    // ---- Matrix operations ----
    int UpdateSourceFader(int channel, int section, int clientSlot, int internal);
    void OffsetFxSend(int channel, int section, float delta);
    void OffsetFxSendByChange(int channel, int section, float oldDb, float newDb);
    int PropagateFaderGroup(const ParamAddress* send, float oldValue, float newValue,
                            int fromSourceFader, std::uint32_t excludedBits);
    void RebuildMirrorGroups();
    void CopySends(int srcChannel, int srcSection, int dstChannel, int dstSection);
    void CopySubmix(int srcOutput, int dstOutput);
    void CopyChannelFx(int srcChannel, int srcSection, int dstChannel, int dstSection);
    int RemoveGroupBit(const ParamAddress* groupQuery, ClientId clientId);

    // ---- Undo and redo ----
    void RecordUndo(SettingRecord* record, float newValue, float oldValue, int code);
    void RecordNameUndo(char* nameBuffer, const char* newName, const char* oldName);
    int Undo(ClientId clientId);
    int Redo(ClientId clientId);
    bool CanUndoRedo(int undo);
    CUndoBuffer& UndoBuffer() { return undo_; }

    // ---- Snapshots, layouts and mix resets (snapshots.cpp, mix_reset.cpp) ----
    int StoreSnapshot(int index);
    int RecallSnapshot(int index);
    int StoreLayout(int index);
    int RecallLayout(int index);
    // mixMode 0..5 (nothing, clear submixes, straight playback, straight playback and all to
    // main, output volumes, total), channelMode 0..6 (nothing, effects, all parameters, effects
    // and loopback, all mono, all stereo, inputs mono). A forced reset records no undo.
    int ResetMix(int mixMode, int channelMode, int force);

    // ---- Device-state document and effect presets (state_document.cpp, fx_presets.cpp) ----
    // Writes the whole state into doc (the model's own document when null).
    int SaveXml(CXmlSettingsDoc* doc, int withSnapshots, int withWindows);
    // Reads it back. With a name the document is a snapshot file of that device name and is
    // refused when it belongs to another device type.
    int LoadState(CXmlSettingsDoc* doc, int withSnapshots, int direct, const char* name);
    // "%0.2f," of the current value, and of the 8 snapshot values with snapshots.
    static int FormatValueList(const SettingRecord* record, char* out, std::size_t outSize,
                               int withSnapshots);
    void ParseValueList(const char* text, SettingRecord* record, int direct, int withSnapshots,
                        int isGroupFlags);
    void ApplyLoadedValue(float value, SettingRecord* record, int direct, int withSnapshots,
                          int isGroupFlags);
    // kind 0 equaliser, 1 dynamics (of the channel), 2 reverb, 3 echo (of the device).
    int SaveFxPreset(CXmlSettingsDoc* doc, int channel, int section, int kind);
    int LoadFxPreset(CXmlSettingsDoc* doc, int channel, int section, int kind);
    CXmlSettingsDoc* GetXmlDoc() { return &xmlDoc_; }
    // "last.<name>.xml" for a device name: the name stripped as for its section, and of every
    // character that could lead the file out of the settings folder. 0 when it does not fit.
    static int MakeLastStateFileName(const char* deviceName, char* out, std::size_t size);
    // Whether a snapshot file of a device of type documentType loads into this model.
    bool AcceptsDocumentOfType(int documentType) const;
    int IsMidiEnabled() const { return midiEnabled_.load(std::memory_order_acquire); }
    int IsOscEnabled() const { return oscEnabled_.load(std::memory_order_acquire); }

    // ---- Remote service (dev_settings_remotes.cpp) ----
    // index: 2k MIDI slot k, 2k + 1 OSC slot k, 8 all slots, 9 all MIDI slots, 10 all OSC slots.
    // Every call holds the slots back from reopening for the next 25 ticks. Groups (8..10) open
    // or close every slot in use; a single slot is only ever closed, and only a MIDI one.
    // Returns enable.
    int SetRemoteEnabled(int index, int enable);
    // 0..7: the slot's in-use flag; 9, 10: whether MIDI / OSC is on; anything else 0.
    int IsRemoteEnabled(int index) const;
    // What a slot in use shows (1); 0 for a slot not in use (a MIDI slot then reads not
    // connected, an OSC slot leaves out as it was) and for other indices.
    int GetRemoteSelection(int index, RemoteSelection* out);
    int SetRemoteSelection(int index, const RemoteSelection* in, int keepBank);
    // After a window's channel layout changed: every slot in use rebuilds what it shows.
    void RebankRemotes();
    // The settings records of the slots, for the settings pages and their apply step. A stored
    // record takes effect when its group is next switched on.
    int GetMidiRemoteSettings(int slot, MidiRemoteSettings* out) const;
    int SetMidiRemoteSettings(int slot, const MidiRemoteSettings& in);
    int GetOscRemoteSettings(int slot, OscRemoteSettings* out) const;
    int SetOscRemoteSettings(int slot, const OscRemoteSettings& in);
    // The remote object of OSC slot 0..3 (null otherwise): a program without a message loop
    // drives its reception through it.
    COscRemote* OscRemoteSlot(int slot);
    // The remote object of MIDI slot 0..3 (null otherwise), for tests and diagnosis.
    CMidiRemote* MidiRemoteSlot(int slot);
    // The external converter units (dev_settings_aux.cpp): record 0..7 (1), or all eight. A
    // changed set is stored and the units are configured again (1); an equal one changes
    // nothing (0).
    int GetAuxDeviceConfig(int index, AuxDeviceConfig* out) const;
    int SetAuxDeviceConfigs(const AuxDeviceConfig* records);
    const CAuxDeviceControl& AuxDevices() const { return auxControl_; }
    // Row 0 only: the controls the configured converter units add to an input channel (the
    // union of their channel features); 0 for other rows.
    int GetAuxFeatures(int row, int channel) const;
    // The order in which the tick polls the MIDI slots: each main unit in use (extender offset
    // 0), followed by the slots in use that extend it (offset 8 x (slot - main slot)). An
    // extender whose main unit is not in use is never polled. order gets up to kRemoteSlots
    // slot numbers, mainOf the main unit of each; returns how many.
    static int MidiPollOrder(const MidiRemoteSettings* settings, int* order, int* mainOf);

    // ---- Channel layout list and reverb room tables (layout_data.cpp, room_tables.cpp) ----
    // Fills out with one entry per listed channel and the end entry (channel -1); at most
    // capacity entries in all. Returns the number of channel entries.
    int BuildChannelLayoutList(int section, ChannelLayoutEntry* out, int capacity);
    // 1 when the hidden state of any channel changed.
    int ApplyChannelLayoutList(int section, const ChannelLayoutEntry* list);
    void LoadReverbRoomDefaults(int apply);

    // ---- What the OSC remote asks of the model (dev_settings_remote_access.cpp) ----
    // Whether a channel of a section is shown to a remote (remote index 0..9): usable now (not
    // hidden, in an active range, present at the current rate) and its "Remote Controls" bits
    // hold the remote's bit.
    bool IsChannelAvailableToRemote(int remoteIndex, int section, int channel);
    // The largest channel count of a section for this device type, at any rate.
    int GetMaxChannelCount(int section) const;

    // ---- Record access for the engine, the state files and the model groups ----
    SettingRecord* ChannelRecord(int section, int channel, int param);
    SettingRecord* GlobalRecord(int param);
    SettingRecord* CellRecord(int column, int row, int param);
    int MatrixColumns() const { return nIn_ + nPb_ + 1; }
    int MatrixRows() const { return nOut_ + 2; }

    static constexpr std::uint32_t kGroupCacheInvalid = 0xFFFF0000u;

protected:
    void SetFeatureFlags(std::uint32_t flags) { featureFlags_ = flags; }
    void SetDspResourceMask(std::uint32_t mask) { dspResourceMask_ = mask; }
    void SetFirmwareVersion(std::uint16_t version) { firmwareVersion_ = version; }
    void SetDeviceBusyCountdown(int ticks) { deviceBusyCountdown_ = ticks; }
    // The device object, for the model groups' writes; null before the first open.
    CCardIO* DeviceObject() { return device_.get(); }
    // Replaces the device object (under the model's lock) and marks the device present and not
    // lost when it answers, as an open does. For stand-in device objects.
    void ReplaceDeviceObject(CardIOPtr device, int present);
    // Every gain is handed to SetMatrixGain / SetMatrixGainPan again on the next full pass.
    void ResendMixGains();
    // The one entry by which a record's current value changes (file loads, undo and SetParam
    // all store through it): the engine's packed copy of the matrix follows.
    void StoreValue(SettingRecord* record, float value) { mixCells_.Store(record, value); }
    // Before Init: the model starts no periodic tick; the owner calls TimerCallback itself.
    void DisablePeriodicTick() { periodicTickEnabled_ = false; }
    // The model's own descriptor copies, whose register codes and scales a model group sets in
    // InitTypeDefaults; null for a row outside the tables.
    ParamDescriptor* ChannelDescriptorCopy(int section, int param);
    ParamDescriptor* GlobalDescriptorCopy(int param);
    // Device-side state the model groups keep in step with their device.
    void SetUserActivityCountdown(int ticks) {
        userActivity_.store(ticks, std::memory_order_relaxed);
    }
    void SetDspLoad(float percent) { dspLoad_ = percent; }
    // Every registered view reads the model again (dirty words 0..19).
    void MarkRegisteredClientsDirty() { SetDirtyRange(0, kRegisteredClientMax - 1); }
    void SetPendingKeyCode(int code) {
        dirty_[DW_PENDING_KEY].store(code, std::memory_order_release);
    }
    // A model group that has sent the model's whole state forgets that the user changed it.
    // The device-information text of GetInfoText: each line ended by LF, written while a line
    // can still start 50 characters or more before the end of the buffer; always terminated.
    static void WriteInfoLines(char* buf, int size, const char* const* lines, int count);
    void ClearUserModifiedFlag() { dirty_[DW_USER_MODIFIED].store(0, std::memory_order_release); }
    // One byte of the device-reported tables (which 0 or 1; index 0..399, inputs then outputs
    // from 200); anything outside them is dropped.
    void SetDeviceInputByte(int which, int index, std::uint8_t value) {
        if (which >= 0 && which <= 1 && index >= 0 && index < 2 * kMaxChannels)
            deviceInputBytes_[which][index] = value;
    }

private:
    // Helpers of SetParam / SetParamByAddress (the lock is held).
    void SetDirtyRange(int first, int last, int exceptIndex = -1);
    void MarkChangedForAll(SettingRecord* record, int sourceSlot);
    bool IsChannelRecord(const SettingRecord* record, int* section, int* channel, int* param) const;
    bool IsCellRecord(const SettingRecord* record, int* column, int* row, int* param) const;
    int ChannelCountOf(int section) const;
    void ForEachLayoutRecord(sv::FunctionRef<void(SettingRecord*)> fn);
    float Cell(int column, int row, int param) const;
    float Chan(int section, int channel, int param) const;
    void SetCell(int column, int row, int param, float value, int slot);
    void SetChan(int section, int channel, int param, float value, int slot);
    void SetGlobalValue(int param, float value, int slot);
    int ColumnOf(int channel, int section) const;
    bool IsColumnStereo(int column) const;
    bool IsRightRowOfStereoOutput(int row) const;
    bool OutputExistsNow(int output) const;
    bool IsMainOrPhonesOutput(int output) const;

    // SetParamByAddress steps.
    int AdmitRequest(ParamAddress* a, float* value, ClientId clientId);
    float GroupFlagsRequest(const ParamAddress* a, const SettingRecord* r, float value) const;
    void AssignMonitorOutput(const ParamAddress* a, const SettingRecord* r, float value,
                             ClientId clientId);
    void ApplyLinkedEffects(ParamAddress* a, float old, float value, int slot, int internal);
    void LinkCrosspoint(ParamAddress* a, float old, float value, int slot);
    void LinkMainLevels(ParamAddress* a, float delta);
    void LinkSourceFader(ParamAddress* a, float old, float value, int slot);
    void LinkGlobal(int param, float old, float value);
    void ApplyDim(bool on);
    void ApplyFxMute(bool on);
    void LimitFaderGroupMembers(int group);
    int PropagatedGroupBit(const ParamAddress* send, std::uint32_t excludedBits);
    void ConvertOutputPairColumn(int column, int c, bool toStereo);
    void LinkChannel(ParamAddress* a, float value, int slot, int internal);
    void ConvertOutputPair(int c, bool toStereo);
    void ConvertSourcePair(int c, int section, bool toStereo);
    void FinishPairConversion(int section, int c, bool toStereo, int slot, int internal);
    bool DspResourceAllows(int section, int channel, int param);
    void ApplyTalkChannel(float old, float value);

    // Undo helpers.
    void RestoreEntry(UndoEntry* entry, int slot, bool redo);
    UndoEntry* FindStepEntry(std::uint32_t hint, const void* target, int code);
    bool IsLiveInStep(std::uint32_t ringPositionPlusOne);
    void PushUndo(void* target, std::uint32_t* hint, int code, float oldValue, float newValue);

    void StartDeviceTick();
    void RunDeviceTick();
    // The mix engine's steps.
    struct MixMasks;
    struct PairMix;
    void AdvancePassCounter(int noFlush);
    int PairForStep(int o, int mainPair) const;
    void MixOutputPair(int r, MixMasks& m);
    void SetupPairSources(PairMix& p, MixMasks& m);
    void ApplyOwnGains(PairMix& p, MixMasks& m);
    void SendOutputVolumes(const PairMix& p);
    void UpdateOutputMuteStates(const PairMix& p, const MixMasks& m);
    void MixSends(const PairMix& p, MixMasks& m, int half);
    struct SendContribution;
    struct SendContext;
    struct RowMemo;
    void MixPlainRowUnlessSettled(const SendContext& x, RowMemo& memo);
    bool MixPlainRow(const SendContext& x);
    void ComputePlainRow(const SendContext& x, float* outLeft, float* outRight) const;
    bool MixPlainLevelPanRow(const SendContext& x);
    void ComputeRowLevelPan(const SendContext& x, float* outLevel, float* outPan) const;
    void ComputeContribution(const SendContext& x, int column, SendContribution* out);
    void HandOverSend(const SendContext& x, int column, const SendContribution& c);
    int HandSend(int column, int output, float gain, float level, float pan);
    int HandSendPan(int column, int output, float levelDb, float pan);
    void LoadEngineSources(const MixMasks& m);
    void SendLoopback();
    // The base model's hand-over of gains to the device object, and what it sent.
    int ForwardMatrixGain(int channel, int section, int output, float gain);
    // Forgets the gains the base model sent and every send the engine handed on.
    void ForgetSentGains();
    // Forgets the sends handed on to two outputs.
    void ForgetHandedOutputs(int a, int b);
    void UnsettleOutput(int output);
    // Direct monitoring.
    void ApplyMonitorPairs(const std::int32_t* words, int count, bool pendingInFront);
    int ApplyMonitorPair(std::uint32_t gainWord, std::uint32_t route, const std::uint32_t* next,
                         bool mayHold);
    bool IsMutedOutput(int output, std::uint32_t muteMask);
    // Remote service steps (dev_settings_remotes.cpp).
    void ServiceRemotes();
    void ServiceMidiPorts();
    void PollMidiRemotes();
    void SwitchRemoteGroup(int index, int enable);
    void SaveRemoteGroups(CXmlSettingsDoc* doc, const char* section, int* ok);
    void SaveAuxGroups(CXmlSettingsDoc* doc, const char* section, int* ok);
    void LoadAuxGroups(CXmlSettingsDoc* doc, const char* section);
    // The MIDI remote slots (dev_settings_midi.cpp): port state 0 closed, 1 input open, 2 input
    // and output open.
    int MidiRemotePortState(int slot);
    int OpenMidiRemotePort(int slot, int open, int value);
    void PollMidiRemote(int slot, RemoteSelection* link);
    int GetMidiRemoteSelection(int slot, RemoteSelection* out);
    int SetMidiRemoteSelection(int slot, const RemoteSelection* in, int keepBank);
    void RequestMidiRemoteResend(int slot);
    // Call points of later units.
    void PollAuxReplies();
    void SendAuxState();
    void ConfigureProgramKeys();
    int ExecuteProgramKey(int function, int pressed);
    // After the device was opened again: the open MIDI ports close, and the service pass reopens
    // them after its hold-off.
    void ReopenMidiRemotes();
    void ConfigureAuxDevices();
    int LoadLastStateFile();

    // Snapshot recall and state load helpers (snapshots.cpp, state_document.cpp).
    void AssignedMonitorOutputsStereo();
    std::uint32_t MainFaderGroupBits() const;
    bool KeepsOwnLevel(int output, int mainOut, int mainBOut, std::uint32_t mainGroupBits) const;
    void SetOwnLevelPair(int output, float level, int slot, int internal);
    void RedoDimAfterLoad(bool mainChanged);
    void RecallChannels(int n);
    void RecallMatrix(int n, int mainOut, int mainBOut, std::uint32_t mainGroupBits);
    void UpdateAllSourceFaders();
    // Globals of the monitoring that snapshots and snapshot files leave alone.
    static bool IsMonitoringGlobal(int param) {
        return (param >= 25 && param <= 34) || (param >= 37 && param <= 43);
    }
    float LoadRange(const SettingRecord* record, float value) const;
    void StoreLoaded(SettingRecord* record, float value, int snapshotIndex);
    // Mix reset steps (mix_reset.cpp).
    void ResetChannelParams(int channelMode, int internal);
    void ResetGlobalsAndMonitors(int internal);
    void MakeChannelsMonoOrStereo(int channelMode);
    void ResetSends(int mixMode, int channelMode, int force);
    void FinishForcedReset();
    // State document steps (state_document.cpp).
    void SaveChannels(CXmlSettingsDoc* doc, const char* section, int s, int withSnapshots, int* ok);
    void SaveMatrix(CXmlSettingsDoc* doc, const char* section, int withSnapshots, int* ok);
    void SaveGeneral(CXmlSettingsDoc* doc, const char* section, int withSnapshots, int* ok);
    void LoadChannels(CXmlSettingsDoc* doc, const char* section, int s, int withSnapshots,
                      int direct);
    void LoadGlobals(CXmlSettingsDoc* doc, const char* section, int withSnapshots, int direct);
    void LoadMatrix(CXmlSettingsDoc* doc, const char* section, int withSnapshots, int direct,
                    int mainOut, int mainBOut);
    void LoadMainBOffset(CXmlSettingsDoc* doc, const char* section, int mainB);
    void LoadRemoteSettings(CXmlSettingsDoc* doc, const char* section);
    void CheckLoadedSelection(RemoteSelection* sel, const RemoteSelection& current) const;
    void LoadRoomTables(CXmlSettingsDoc* doc, const char* section, int version);

    mutable std::recursive_mutex mutex_;

    // 1. Tick state
    std::atomic<int> present_{0};
    std::atomic<int> sampleRateIndex_{1};
    int rateChanged_ = 0;
    std::atomic<int> lost_{1};
    int reconnectCountdown_ = 1000000;
    std::atomic<int> userActivity_{0};
    int statusCountdown_ = 0;
    std::atomic<int> tickBusy_{0};
    std::uint32_t lastTickMs_ = 0;
    bool periodicTickEnabled_ = true;
    // 2.
    char deviceName_[kDeviceNameMax] = {};
    int deviceType_ = 0;
    int variant_ = 0;
    CardIOPtr device_;
    // 3. The device's own document: the last-state file
    CXmlSettingsDoc xmlDoc_;
    // 4.
    float dspLoad_ = 0.0f;
    sv::CPeriodicTick tick_;
    // 5. Records
    std::unique_ptr<SettingRecord[]> inputs_;
    std::unique_ptr<SettingRecord[]> playbacks_;
    std::unique_ptr<SettingRecord[]> outputs_;
    std::unique_ptr<SettingRecord[]> matrix_;
    std::size_t matrixRecords_ = 0;
    // The engine's view of every cell, kept in step by StoreValue.
    CMixCells mixCells_;
    // 6. Descriptor copies: inputs, playbacks, outputs; globals
    std::array<std::array<ParamDescriptor, kChannelParamCount>, 3> channelDescriptors_{};
    std::array<ParamDescriptor, kGlobalParamCount> globalDescriptors_{};
    // 7.
    std::array<SettingRecord, kGlobalParamCount> globals_;
    // 8.
    int nIn_ = 0;
    int nPb_ = 0;
    int nOut_ = 0;
    int stripCount_ = 0;
    // 9, 10. Names
    char snapshotNames_[2][kSnapshotCount][kSnapshotNameMax] = {};
    char channelNames_[3][kMaxChannels][kChannelNameMax] = {};
    // Undo hints of the name buffers: channel names, then snapshot and layout names.
    std::uint32_t nameUndoHints_[3 * kMaxChannels + 2 * kSnapshotCount] = {};
    std::array<std::array<std::atomic<std::uint32_t>, kMaxChannels>, 3> deviceStatus_{};
    // 11. Level meters, written by the tick and read under the model's lock; the idle counter
    // (ticks since a view or remote last read them).
    std::array<sv::LevelMeter, sv::kMeterRows * sv::kMeterChannelsPerRow> meters_{};
    std::atomic<int> meterIdle_{0};
    // 12.
    std::atomic<int> frozen_{0};
    // 13. Clients
    std::array<std::atomic<ClientId>, kClientSlotCount> clientIds_{};
    std::array<int, kClientSlotCount> clientValues_{};
    std::array<std::atomic<std::int32_t>, kDirtyWordCount> dirty_{};
    // 14. Undo
    CUndoBuffer undo_;
    std::uint32_t undoStepStart_ = 0;
    int undoStep_ = 0;
    int undoStepEntries_ = 0;
    int nameRingPos_ = 0;
    // The rings hold whole snapshot names (29 characters), so an undone rename is never cut.
    char oldNames_[kNameRingSize][kSnapshotNameMax] = {};
    char newNames_[kNameRingSize][kSnapshotNameMax] = {};
    // 15.
    int enginePassCounter_ = 0;
    int viewHint_ = 0;
    std::uint32_t dspResourceMask_ = 0;
    std::atomic<std::uint32_t> groupBitsInUse_{kGroupCacheInvalid};
    std::array<float, kMaxChannels> outputGainFactors_{};
    // Engine state per output: monitor override (cue, PFL, talkback, external input), the last
    // hardware volume sent (dB) and whether a volume knob set it, the outputs' mute states.
    std::array<int, kMaxChannels> monitorOverride_{};
    std::array<float, kMaxChannels> lastHwVolume_{};
    std::array<int, kMaxChannels> hwVolumeActive_{};
    std::array<int, kMaxChannels> outputMuteState_{};
    // The base model's copy of the gains it handed to the device object (32768 = unity), per
    // output and matrix column; kGainUnknown until sent.
    std::unique_ptr<std::int32_t[]> sentGains_;
    // What the engine handed on for each send (output-major, by source column): the bits of the
    // gain (or, in the level-and-pan form, of the level in dB), the level and the pan;
    // kNotHanded until handed, and again after a refused write or a forget.
    std::unique_ptr<std::uint32_t[]> handedGain_;
    std::unique_ptr<std::uint32_t[]> handedLevel_;
    std::unique_ptr<std::uint32_t[]> handedPan_;
    // A signalling NaN: no arithmetic yields one, so no gain ever equals it.
    static constexpr std::uint32_t kNotHanded = 0x7F800001u;
    // What the engine reads of every source channel once per full pass (by matrix column).
    struct EngineSource {
        float phase = 1.0f;
        // Of the pair's first channel: a stereo pair's width and mid/side coding shape both.
        float width = 1.0f;
        // A channel of a stereo pair: its width (or mid/side) factors on the left and right side
        // of the output, before the send's balance.
        float side[2] = {1.0f, 1.0f};
        std::uint32_t muteBits = 0;
        std::int8_t stereoHalf = -1;  // 0 or 1 in a stereo pair, -1 for a mono source
        std::uint8_t section = 0;     // SECTION_INPUT or SECTION_PLAYBACK
        std::uint8_t channel = 0;     // within its section
        std::uint8_t pfListen = 0;
        std::uint8_t midSide = 0;
        // The talk or listen input: heard only where talkback makes it heard.
        std::uint8_t talkOrListen = 0;
    };
    std::array<EngineSource, 2 * kMaxChannels> engineSources_{};
    // The same for the plain rows' loop, one array per quantity.
    struct EngineLanes {
        std::array<float, 2 * kMaxChannels> phase{};
        // Channel mute bits, and kTalkOrListenBit for the talk and listen inputs.
        std::array<std::uint32_t, 2 * kMaxChannels> muteBits{};
        std::array<std::uint32_t, 2 * kMaxChannels> stereo{};
        std::array<float, 2 * kMaxChannels> sideLeft{};
        std::array<float, 2 * kMaxChannels> sideRight{};
    };
    EngineLanes engineLanes_;
    // CMixCells::OtherStores when the engine sources were read; 0 never.
    std::uint64_t engineSourcesAt_ = 0;
    // Counts the reads of the sources that changed engineLanes_.
    std::uint64_t engineLanesVersion_ = 0;
    // Counts the forgets of what was handed (ForgetSentGains, ForgetHandedOutputs).
    std::uint64_t handedForgets_ = 0;
    // What a full pass last found for each output's row (by the row's first output): the source
    // row, its stamp and group bits, and everything else a plain row's gains depend on. A plain
    // row whose last pass handed nothing and whose inputs are all the same hands nothing again,
    // so the pass skips it; any change of what was handed for the output unsettles it.
    struct RowMemo {
        std::uint64_t rowStamp = 0;
        std::uint64_t lanesVersion = 0;
        std::uint32_t rowBits = 0;
        std::uint32_t mute = 0;
        std::uint32_t solo = 0;
        std::uint32_t factor = 0;  // the bits of the row's send factors
        std::uint32_t factorNext = 0;
        std::int32_t row = -1;
        std::uint32_t shape = 0;  // stereo, mono output, averaged, level and pan, solo, half
        bool settled = false;
    };
    std::array<RowMemo, kMaxChannels> rowMemo_{};
    // Above every group and mute bit.
    static constexpr std::uint32_t kTalkOrListenBit = 0x80000000u;
    static constexpr std::int32_t kGainUnknown = INT32_MIN;
    // 16. Direct monitoring held over from the last tick
    int pendingMonitorFlag_ = 0;
    std::uint32_t pendingMonitorPair_[2] = {};
    // Remotes. The GUI thread switches them under the model's lock, the tick services them under
    // it; the words the tick also reads without it are atomic.
    // Ticks since a view polled with its window active (0..10; 10: the program is in the
    // background). Counted by the tick, reset by TakeClientDirty.
    std::atomic<int> backgroundTicks_{0};
    // Ticks in which no slot is reopened, 25 after every SetRemoteEnabled.
    std::atomic<int> reopenHoldOff_{0};
    std::array<CMidiRemote, kRemoteSlots> midiRemotes_;
    std::atomic<int> midiEnabled_{0};
    std::array<MidiRemoteSettings, kRemoteSlots> midiSettings_{};
    std::array<COscRemote, kRemoteSlots> oscRemotes_;
    std::atomic<int> oscEnabled_{0};
    std::array<OscRemoteSettings, kRemoteSlots> oscSettings_{};

    // The device's and the remote unit's assignable keys and encoder.
    CProgramKeys programKeys_;
    // The converter units: their records, and the protocol that runs them on the tick.
    std::array<AuxDeviceConfig, AUX_DEVICE_COUNT> auxConfig_{};
    CAuxDeviceControl auxControl_;
    // 17. Mirror groups: group number per output, member rows per group (zero-terminated)
    std::uint8_t mirrorGroupOf_[kMaxChannels] = {};
    std::uint8_t mirrorMembers_[kMirrorGroupCount][kMaxChannels] = {};
    // 18. Reverb room tables: "Room Scale" and "High Cut Freq" per algorithm
    float roomScale_[kRoomTableSize] = {};
    float roomHighCut_[kRoomTableSize] = {};
    // 19.
    std::uint16_t firmwareVersion_ = 0;
    std::uint32_t featureFlags_ = 0;
    // 20. Device-reported bytes: inputs in the first half, outputs in the second
    std::uint8_t deviceInputBytes_[2][2 * kMaxChannels] = {};
    // 21.
    int mixModified_ = 0;
    int deviceBusyCountdown_ = 0;
    int standAloneSetupRequest_ = -1;
    int effectiveVariant_ = 0;
    std::uint8_t meterOverHold_ = 0;
    bool initialised_ = false;
};
