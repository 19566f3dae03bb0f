#include "app/test_harness_dialog.h"

#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <string>

#include "app/about_dialog.h"
#include "app/resources.h"
#include "platform/colors.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/icon.h"
#include "platform/ui/string_table.h"
#include "platform/ui/system_menu.h"

using vandrel::Point;
using vandrel::Size;

namespace {

// The size of a standard icon, the picture drawn for a minimized window.
constexpr Size kSystemIconSize{32, 32};

// The dialog's template id, with the program's resources registered when nothing is there yet
// (a test or a front end may have registered them already, or replaced some).
int MainTemplateId() {
    if (vandrel::FindDialogTemplate(vandrel::kMainDialogId) == nullptr) {
        vandrel::RegisterAppResources();
    }
    return vandrel::kMainDialogId;
}

}  // namespace

CTestHarnessDialog::CTestHarnessDialog(QWidget* parent)
    : vandrel::Dialog(MainTemplateId(), parent),
      vandrel::CTestHarness(static_cast<vandrel::LogSink&>(*this),
                            static_cast<vandrel::ProgressSink&>(*this)),
      AppIcon(vandrel::LoadIcon(vandrel::kAppIconId)) {}

CTestHarnessDialog::~CTestHarnessDialog() = default;

void CTestHarnessDialog::DoDataExchange(vandrel::DataExchange& dx) {
    vandrel::Dialog::DoDataExchange(dx);
    vandrel::DDX_Control(dx, vandrel::kLogBoxId, LogBox);
    vandrel::DDX_Control(dx, vandrel::kTimeDisplayId, TimeDisplay);
    vandrel::DDX_Control(dx, vandrel::kCountDisplayId, CountDisplay);
}

bool CTestHarnessDialog::OnInitDialog() {
    vandrel::Dialog::OnInitDialog();

    // The About item of the system menu.
    const vandrel::DialogTemplate* dialogTemplate =
        vandrel::FindDialogTemplate(vandrel::kMainDialogId);
    if (dialog() != nullptr && dialogTemplate != nullptr &&
        (dialogTemplate->style & vandrel::kDialogSysMenu) == vandrel::kDialogSysMenu) {
        systemMenu_ = std::make_unique<vandrel::SystemMenu>(
            dialog(), [this](unsigned id) { OnSysCommand(id); });
    }
    if (systemMenu_ != nullptr) {
        const std::string about = vandrel::LoadString(static_cast<int>(vandrel::kAboutStringId));
        if (!about.empty()) {
            systemMenu_->AppendMenu(vandrel::kMenuSeparator);
            systemMenu_->AppendMenu(vandrel::kMenuString, vandrel::kAboutCommandId, about.c_str());
        }
    }

    // The same 32 by 32 picture serves as both icons.
    SetIcon(AppIcon, true);
    SetIcon(AppIcon, false);

    LogBox.ContextMenuId = vandrel::kLogContextMenuId;
    LogBox.AddLine(vandrel::Blue, vandrel::White, kTitleLine);

    TimeDisplay.ShowBevelStrip = false;
    TimeDisplay.SetText("00:00.000");

    CountDisplay.ShowBevelStrip = false;
    CountDisplay.SetText("0");
    CountDisplay.PadWidth = 4;

    return true;
}

void CTestHarnessDialog::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0u) == vandrel::kAboutCommandId) {
        CAboutDialog about;
        about.DoModal();
        return;
    }
    vandrel::SystemMenu::DefaultSysCommand(dialog(), id);
}

Point CTestHarnessDialog::IconPosition(Size client, Size icon) {
    // Integer division truncates toward zero, also for a client smaller than the icon.
    return Point{(client.cx - icon.cx + 1) / 2, (client.cy - icon.cy + 1) / 2};
}

QIcon CTestHarnessDialog::OnQueryDragIcon() const {
    return AppIcon;
}

bool CTestHarnessDialog::OnPaint(vandrel::DeviceContext& dc) {
    if (!IsIconic()) {
        return false;
    }
    const vandrel::Rect client = GetClientRect();
    dc.FillSolidRect(client, vandrel::GetSysColor(vandrel::SysColor::ButtonFace));
    const Point at = IconPosition(Size{client.Width(), client.Height()}, kSystemIconSize);
    if (!AppIcon.isNull() && dc.painter() != nullptr) {
        dc.painter()->drawPixmap(at.x, at.y,
                                 AppIcon.pixmap(kSystemIconSize.cx, kSystemIconSize.cy));
    }
    return true;
}

bool CTestHarnessDialog::OnCommand(int id) {
    switch (id) {
        case vandrel::kRunTestOnceId:
            OnRunTestOnce();
            return true;
        case vandrel::kRunTest100TimesId:
            OnRunTest100Times();
            return true;
        case vandrel::kRunTest100TimesLimitedId:
            OnRunTest100TimesLimited();
            return true;
        default:
            return vandrel::Dialog::OnCommand(id);
    }
}

void CTestHarnessDialog::AddLine(unsigned textColor, unsigned char bkColor, const char* text) {
    LogBox.AddLine(textColor, bkColor, text);
}

void CTestHarnessDialog::VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                                 const char* format, va_list args) {
    LogBox.VPrintf(textColor, bkColor, resourceId, format, args);
}

void CTestHarnessDialog::ShowProgress(const char* timeText, const char* countText) {
    TimeDisplay.SetText(timeText);
    TimeDisplay.UpdateWindow();
    CountDisplay.SetText(countText);
    CountDisplay.UpdateWindow();
}
