// What assistive technology learns about the dialogs built from templates and their static
// items.
//
// InstallDialogAccessibility() registers a factory with QAccessible that gives
// - every TemplateDialog the dialog role and its items as children, without the hidden
//   holder of the default-button slot (TemplateDialog::DefaultButtonHolder), which no user
//   ever sees; a dialog with a system menu also offers the show-menu action, which opens that
//   menu at the window's corner as Alt+Space does (queued, so the caller is not held up while
//   the menu waits for a choice);
// - every StaticText the static text role (the graphic role for an icon) with its text, '&'
//   prefixes resolved and carriage returns dropped, as its name.
//
// TemplateDialog's and StaticText's constructors call it. Only the user-interface thread may
// call it; further calls do nothing.
#pragma once

namespace vandrel {

void InstallDialogAccessibility();

}  // namespace vandrel
