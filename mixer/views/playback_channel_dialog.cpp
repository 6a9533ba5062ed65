/*
 * Runs a modal list of playback channels and hands back the chosen row index. OnInitDialog fills
 * the list; OnOK, a double click or the off button sets choice_ and ends the dialog with IDOK, and
 * RunPlaybackChannelDialog reads the choice after DoModal returns.
 */
#include "views/playback_channel_dialog.h"

#include "framework/dialog.h"
#include "views/channel_strip.h"

namespace sv {
namespace {

class PlaybackChannelDialog : public Dialog {
public:
    PlaybackChannelDialog(HWND parent, int x, int y, int current, int mono)
        : Dialog("PLAYBACKCHAN", parent), x_(x), y_(y), current_(current), mono_(mono) {}
    int Choice() const { return choice_; }

protected:
    BOOL OnInitDialog() override {
        HWND list = Item(IDC_PLAYBACK_LIST);
        char row[16];
        // Rows are added in order until the formatter returns zero, so the list index is the row
        // number. OnOK returns that index unchanged, which relies on the list box not sorting its
        // rows.
        for (int i = 0; FormatPlaybackChannelRow(i, mono_, row, sizeof row); ++i)
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        if (current_ >= 0 && current_ < PlaybackChannelRows(mono_))
            ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(current_), 0);
        ::SetWindowPos(Handle(), nullptr, x_, y_, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return Dialog::OnInitDialog();
    }
    void OnOK() override {
        const LRESULT sel = ::SendMessageA(Item(IDC_PLAYBACK_LIST), LB_GETCURSEL, 0, 0);
        if (sel == LB_ERR) return;  // nothing chosen: the dialog stays open
        choice_ = static_cast<int>(sel);
        EndDialog(IDOK);
    }
    void OnOff() {
        // Row 0 means off, so this button gives the same result as choosing the first row.
        choice_ = 0;
        EndDialog(IDOK);
    }
    void OnDoubleClick() { OnOK(); }

    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnControl<IDC_PLAYBACK_LIST, LBN_DBLCLK, &PlaybackChannelDialog::OnDoubleClick>(),
            OnControl<IDC_PLAYBACK_OFF, BN_CLICKED, &PlaybackChannelDialog::OnOff>(),
        };
        static const MessageMap kMap{Dialog::GetMessageMap(), kEntries};
        return &kMap;
    }

private:
    int x_ = 0;
    int y_ = 0;
    int current_ = 0;
    int mono_ = 1;
    int choice_ = -1;
};

}  // namespace

int RunPlaybackChannelDialog(HWND parent, int screenX, int screenY, int current, int mono) {
    PlaybackChannelDialog dialog(parent, screenX, screenY, current, mono);
    if (dialog.DoModal() != IDOK) return -1;
    return dialog.Choice();
}

}  // namespace sv
