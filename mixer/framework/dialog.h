#pragma once
// Modal dialogs from dialog templates, with data exchange between controls and members.
//
// Use:
//   class CSystemSet : public sv::Dialog {
//   public:
//       CSystemSet(HWND parent) : Dialog(227, parent) {}
//       int holdTime = 0, plus3db = 0, brightness = 0;
//   protected:
//       void DoDataExchange(sv::DataExchange& dx) override {
//           dx.Int(1032, holdTime);
//           dx.Check(1161, plus3db);
//           dx.Radio(1204, brightness);
//       }
//       BOOL OnInitDialog() override;   // Dialog::OnInitDialog() fills the controls first
//       void OnOK() override;           // Dialog::OnOK() reads them back and ends with IDOK
//       const sv::MessageMap* GetMessageMap() const override;  // OnControl<1168, BN_CLICKED, ..>
//   };
//   CSystemSet dlg(owner);
//   if (dlg.DoModal() == IDOK) ...
//
// DoModal runs the dialog's own modal loop. Anything the caller holds besides the dialog object
// (windows, documents) may be gone when it returns: keep a sv::Watch and ask it afterwards.
// OK and Cancel buttons (and Escape) reach OnOK and OnCancel; other commands go through the
// dialog's message map and then to the application. A handler that wants the dialog manager's
// own handling of a message returns DefaultResult(msg, wp, lp).

#include <windows.h>

#include <cstddef>

#include "framework/window.h"

namespace sv {

// Moves values between a dialog's controls and variables: loading (saving() false) writes the
// variables into the controls, saving reads the controls into the variables. Texts are read
// into fixed buffers and cut to them; a text that is not a number reads as 0.
class DataExchange {
public:
    DataExchange(HWND dialog, bool save) : dialog_(dialog), save_(save) {}

    bool Saving() const { return save_; }
    bool Ok() const { return ok_; }
    // A DoDataExchange that finds a value it cannot take refuses the exchange (OK does not end
    // the dialog, a page is not left).
    void Fail() { ok_ = false; }
    HWND Item(int id) const { return ::GetDlgItem(dialog_, id); }

    void Text(int id, char* buffer, std::size_t size);  // edit control (or any window text)
    void Int(int id, int& value);                       // edit control, "%d"
    void Double(int id, double& value, const char* format = "%g");
    void Check(int id, int& value);       // check box: 0, 1, or 2 for indeterminate
    void Radio(int firstId, int& index);  // the group starting at firstId; -1 none checked
    void ComboIndex(int id, int& index);  // -1 no selection
    void ComboText(int id, char* buffer, std::size_t size);
    void ListIndex(int id, int& index);  // list box; -1 no selection
    void Slider(int id, int& position);  // track bar
    // Runs the control through the object from the first exchange on (for controls with their
    // own message handling); the object must outlive the dialog's window.
    void Control(int id, Window& control);

private:
    HWND dialog_ = nullptr;
    bool save_ = false;
    bool ok_ = true;
};

class Dialog : public Window {
public:
    Dialog(UINT templateId, HWND parent)
        : template_(MAKEINTRESOURCEA(templateId)), parent_(parent) {}
    // A template by name ("VALUEIN"); the name must outlive the dialog object.
    Dialog(const char* templateName, HWND parent) : template_(templateName), parent_(parent) {}

    // Runs the dialog modally; IDOK, IDCANCEL or the value given to EndDialog; -1 when the
    // template could not be loaded.
    virtual INT_PTR DoModal();
    void EndDialog(INT_PTR result);

    // Exchanges data: save true reads the controls. False when DoDataExchange refused.
    BOOL UpdateData(BOOL save);
    HWND Item(int id) const { return ::GetDlgItem(Handle(), id); }
    HWND Parent() const { return parent_; }

    // Entry of the framework's dialog procedures.
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

protected:
    virtual BOOL OnInitDialog();  // fills the controls; TRUE: the system sets the focus
    virtual void OnOK();          // reads the controls; ends with IDOK when that worked
    virtual void OnCancel();      // ends with IDCANCEL
    virtual void DoDataExchange(DataExchange&) {}

    const MessageMap* GetMessageMap() const override;
    bool HandleCommand(UINT id) override;
    LRESULT DefaultResult(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT OnInitDialogMessage(WPARAM, LPARAM);

    const char* TemplateName() const { return template_; }
    // The dialog procedure's work once it knows the object; shared with property pages.
    static INT_PTR Run(Dialog* dialog, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    const char* template_ = nullptr;
    HWND parent_ = nullptr;
};

}  // namespace sv
