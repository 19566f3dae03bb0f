// CTestHarnessDialog: the main dialog, the self-test harness with its controls.
//
// The dialog is built from template 102 of the resources it is handed (see resources.h). It is the
// harness itself: the test pass and the three run commands come from CTestHarness, and the dialog
// is also the log and the progress display the harness writes to, forwarding log lines to LogBox
// and progress to TimeDisplay and CountDisplay. A run command works through all its passes inside
// the button's click handler and dispatches no events until it returns: the dialog takes no input
// meanwhile, and after each pass only the two displays repaint, at once.
//
// StartTime is the harness's: zero ticks, valid, until the first run command sets it.
#pragma once

#include <memory>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "app/resources.h"
#include "app/template_dialog.h"
#include "controls/color_log_box.h"
#include "controls/segment_display.h"
#include "harness/log_sink.h"
#include "harness/progress_sink.h"
#include "harness/test_harness.h"
#include "platform/ui/device_context.h"
#include "platform/ui/geometry.h"

namespace vandrel {

class SystemMenu;

class CTestHarnessDialog : public TemplateDialog,
                           private LogSink,
                           private ProgressSink,
                           public CTestHarness {
    Q_OBJECT

  public:
    // Template 102 of `resources` (which must outlive the dialog), owned by `parent` when one
    // is given. Loads AppIcon as icon 128; a missing icon leaves it null. The log box gets its
    // menus and strings from `resources`.
    explicit CTestHarnessDialog(const AppResources& resources, QWidget* parent = nullptr);
    ~CTestHarnessDialog() override;

    // Takes the place of list box 1000.
    CColorLogBox LogBox;
    // Take the places of statics 1006 (the elapsed time of a run) and 1007 (finished passes).
    CSegmentDisplay TimeDisplay;
    CSegmentDisplay CountDisplay;
    // Icon 128: the window's big and small icon, and the picture of the minimized window.
    QIcon AppIcon;

    // The system menu's command handler. A command whose id with the low four bits cleared is
    // 0x10 (kAboutCommandId) opens the About box modally (and gives the keyboard back to this
    // dialog when it closes); every other command gets the standard handling (Minimize, Close).
    // F1 opens the About box too.
    void OnSysCommand(unsigned id);

    // Where the window goes: the template's position moved by `offset` pixels, for a second
    // copy of the program that should not cover the first. Takes effect when the dialog is
    // shown.
    void SetCascadeOffset(QPoint offset) { cascade_offset_ = offset; }

    // The system menu, created by OnInitDialog when the dialog has a system menu style; null
    // before, and without that style.
    SystemMenu* GetSystemMenu() const override { return sys_menu_.get(); }

    // Where the minimized window's icon goes in a client area of `client` pixels for an icon
    // of `icon` pixels: ((w - cx + 1) / 2, (h - cy + 1) / 2), truncated toward zero.
    static Point IconPosition(Size client, Size icon);

    // The picture shown while a minimized window is dragged: AppIcon.
    QIcon OnQueryDragIcon() const;

    // While the window is minimized: erases the background and draws AppIcon centred (see
    // IconPosition), returning true. Otherwise false: the default painting.
    bool OnPaint(DeviceContext& dc);

  protected:
    // Builds the items, in this order: 1000 as LogBox, 1006 as TimeDisplay, 1007 as
    // CountDisplay, and gives them their accessible names "Log", "Elapsed time" and "Passes".
    // Then connects the clicks of buttons 1003, 1004 and 1005 to OnRunTestOnce,
    // OnRunTest100Times and OnRunTest100TimesLimited; the start and the end of a run are
    // announced on the log (see RunStartText and RunEndText).
    void DoDataExchange() override;
    // The base set-up (which builds the items), the About item of the system menu (a
    // separator and string 101 as command 0x10, both left out when the string is missing or
    // empty), AppIcon as the big and the small icon, the log's context menu 129 and its title
    // line "Vandrel v1.0" in Blue on White, "00:00.000" on TimeDisplay and "0" on
    // CountDisplay, neither with a bevel strip, CountDisplay padded to 4 cells. Returns true:
    // the focus goes to the first button.
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void setVisible(bool visible) override;

  public:
    // What is announced when a run of `passes` passes (with line limit `limit`, 0 for none)
    // starts, and when it ends after `failures` red lines.
    static QString RunStartText(int passes, int limit);
    static QString RunEndText(int passes, int failures);

  private:
    // Runs `command` of `passes` passes with `limit`, announced.
    void Run(void (CTestHarness::*command)(), int passes, int limit);
    // The log: LogBox.
    void AddLine(unsigned text_color, unsigned char bk_color, const char* text) override;
    void VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                 const char* format, va_list args) override;
    // The progress: each display takes its text and repaints before the next one does.
    void ShowProgress(const char* time_text, const char* count_text) override;

    std::unique_ptr<SystemMenu> sys_menu_;
    QPoint cascade_offset_;
    bool placed_ = false;
};

}  // namespace vandrel
