#include "app/test_harness_dialog.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <string>

#include "app/about_dialog.h"
#include "platform/colors.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/system_menu.h"

namespace vandrel {

namespace {

// The size of a standard icon, the picture drawn for a minimized window.
constexpr Size kSystemIconSize{32, 32};

}  // namespace

CTestHarnessDialog::CTestHarnessDialog(const AppResources& resources, QWidget* parent)
    : TemplateDialog(*resources.FindDialogTemplate(kMainDialogId), resources, parent),
      CTestHarness(static_cast<LogSink&>(*this), static_cast<ProgressSink&>(*this)),
      AppIcon(resources.LoadIcon(kAppIconId)) {}

CTestHarnessDialog::~CTestHarnessDialog() = default;

void CTestHarnessDialog::DoDataExchange() {
    BuildItems(
        {{kLogBoxId, &LogBox}, {kTimeDisplayId, &TimeDisplay}, {kCountDisplayId, &CountDisplay}});
    LogBox.SetResources(&resources_);
    LogBox.setAccessibleName(QStringLiteral("Log"));
    TimeDisplay.setAccessibleName(QStringLiteral("Elapsed time"));
    CountDisplay.setAccessibleName(QStringLiteral("Passes"));

    // Each run button's click runs its command.
    const struct {
        int id;
        void (CTestHarness::*command)();
        int passes;
        int limit;
    } runs[] = {
        {kRunTestOnceId, &CTestHarnessDialog::OnRunTestOnce, 1, 0},
        {kRunTest100TimesId, &CTestHarnessDialog::OnRunTest100Times, kLongRunPasses, 0},
        {kRunTest100TimesLimitedId, &CTestHarnessDialog::OnRunTest100TimesLimited, kLongRunPasses,
         kLimitedRunLimit},
    };
    for (const auto& run : runs) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(run.id))) {
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, run] { Run(run.command, run.passes, run.limit); });
        }
    }
}

bool CTestHarnessDialog::OnInitDialog() {
    TemplateDialog::OnInitDialog();

    // The About item of the system menu.
    if ((Template().style & kDialogSysMenu) == kDialogSysMenu) {
        sys_menu_ = std::make_unique<SystemMenu>(this, [this](unsigned id) { OnSysCommand(id); });
    }
    if (sys_menu_ != nullptr) {
        const std::string about = resources_.FindString(kAboutStringId).value_or("");
        if (!about.empty()) {
            sys_menu_->AppendMenu(kMenuSeparator);
            sys_menu_->AppendMenu(kMenuString, kAboutCommandId, about.c_str());
        }
    }

    // The icon with every size it has serves as the big and the small icon: the desktop takes
    // the size it shows.
    setWindowIcon(AppIcon);
    // The About box from the keyboard: the window manager keeps Alt+Space for its own menu.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    QObject::connect(help, &QShortcut::activated, this, [this] { OnSysCommand(kAboutCommandId); });

    LogBox.ContextMenuId = kLogContextMenuId;
    LogBox.AddLine(Blue, White, kTitleLine);

    TimeDisplay.ShowBevelStrip = false;
    TimeDisplay.SetText("00:00.000");

    CountDisplay.ShowBevelStrip = false;
    CountDisplay.SetText("0");
    CountDisplay.PadWidth = 4;

    return true;
}

void CTestHarnessDialog::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0u) == kAboutCommandId) {
        {
            CAboutDialog about(resources_, this);
            about.DoModal();
        }
        // Without a window manager the keyboard would stay with the closed box's window.
        activateWindow();
        return;
    }
    SystemMenu::DefaultSysCommand(this, id);
}

Point CTestHarnessDialog::IconPosition(Size client, Size icon) {
    // Integer division truncates toward zero, also for a client smaller than the icon.
    return Point{(client.cx - icon.cx + 1) / 2, (client.cy - icon.cy + 1) / 2};
}

QIcon CTestHarnessDialog::OnQueryDragIcon() const {
    return AppIcon;
}

void CTestHarnessDialog::paintEvent(QPaintEvent* event) {
    if (isMinimized()) {
        DeviceContext dc(this);
        OnPaint(dc);
        return;
    }
    TemplateDialog::paintEvent(event);
}

void CTestHarnessDialog::setVisible(bool visible) {
    if (visible && !placed_) {
        // A second copy of the program cascades off the first; where the platform places
        // windows itself (Wayland), the move is not ours to make.
        placed_ = true;
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            move(pos() + cascade_offset_);
        }
    }
    TemplateDialog::setVisible(visible);
}

bool CTestHarnessDialog::OnPaint(DeviceContext& dc) {
    if (!isMinimized()) {
        return false;
    }
    const Rect client{0, 0, width(), height()};
    dc.FillSolidRect(client, GetSysColor(SysColor::kButtonFace));
    const Point at = IconPosition(Size{client.Width(), client.Height()}, kSystemIconSize);
    if (!AppIcon.isNull() && dc.painter() != nullptr) {
        dc.painter()->drawPixmap(
            at.x, at.y,
            AppIcon.pixmap(QSize(kSystemIconSize.cx, kSystemIconSize.cy), devicePixelRatioF()));
    }
    return true;
}

QString CTestHarnessDialog::RunStartText(int passes, int limit) {
    QString text = passes == 1 ? QStringLiteral("Running 1 test pass")
                               : QStringLiteral("Running %1 test passes").arg(passes);
    if (limit > 0) {
        text += QStringLiteral(", limited to %1 lines").arg(limit);
    }
    return text;
}

QString CTestHarnessDialog::RunEndText(int passes, int failures) {
    const QString ran =
        passes == 1 ? QStringLiteral("1 pass") : QStringLiteral("%1 passes").arg(passes);
    QString failed = QStringLiteral("no failures");
    if (failures == 1) {
        failed = QStringLiteral("1 failure");
    } else if (failures > 1) {
        failed = QStringLiteral("%1 failures").arg(failures);
    }
    return QStringLiteral("Test run finished: %1, %2").arg(ran, failed);
}

void CTestHarnessDialog::Run(void (CTestHarness::*command)(), int passes, int limit) {
    Announce(LogBox, RunStartText(passes, limit));
    const int red_before = RedLines();
    (this->*command)();
    Announce(LogBox, RunEndText(passes, RedLines() - red_before));
}

void CTestHarnessDialog::AddLine(unsigned text_color, unsigned char bk_color, const char* text) {
    LogBox.AddLine(text_color, bk_color, text);
}

void CTestHarnessDialog::VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                                 const char* format, va_list args) {
    LogBox.VPrintf(text_color, bk_color, resource_id, format, args);
}

void CTestHarnessDialog::ShowProgress(const char* time_text, const char* count_text) {
    // repaint() paints at once through the backing store; it dispatches no events.
    TimeDisplay.SetText(time_text);
    TimeDisplay.repaint();
    CountDisplay.SetText(count_text);
    CountDisplay.repaint();
}

}  // namespace vandrel
