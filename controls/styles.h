// Style bits of dialog items and dialogs, as the program's dialog templates write them.
//
// Templates are data: each item carries the bits of its kind, and the dialog that builds it
// turns them into the widget's settings (position, focus, visibility, alignment, frame). Only
// the bits the program uses are named.
#pragma once

namespace vandrel {

// Any window.
enum WindowStyle : unsigned {
    kStyleTabStop = 0x00010000u,
    kStyleGroup = 0x00020000u,
    kStyleHScroll = 0x00100000u,
    kStyleVScroll = 0x00200000u,
    kStyleBorder = 0x00800000u,
    kStyleVisible = 0x10000000u,
    kStyleChild = 0x40000000u,
};

// Static controls.
enum StaticStyle : unsigned {
    kStaticLeft = 0x0000u,
    kStaticCenter = 0x0001u,
    kStaticRight = 0x0002u,
    kStaticIcon = 0x0003u,
    kStaticTypeMask = 0x001Fu,
    kStaticNoPrefix = 0x0080u,  // '&' is drawn as it stands
    kStaticNotify = 0x0100u,    // clicks reach the control
    kStaticCenterImage = 0x0200u,
};

// Push buttons.
enum ButtonStyle : unsigned {
    kButtonDefPush = 0x0001u,  // the default button: Enter clicks it when no button has focus
    kButtonMultiline = 0x2000u,
};

// List boxes.
enum ListBoxStyle : unsigned {
    kListBoxNotify = 0x0001u,
    kListBoxOwnerDrawFixed = 0x0010u,
    kListBoxHasStrings = 0x0040u,
    kListBoxNoIntegralHeight = 0x0100u,
    kListBoxExtendedSel = 0x0800u,
};

// Dialogs.
enum DialogStyle : unsigned {
    kDialogSetFont = 0x00000040u,     // the template names a font
    kDialogModalFrame = 0x00000080u,  // fixed frame, not resizable
    kDialogMinimizeBox = 0x00020000u,
    kDialogSysMenu = 0x00080000u,  // a system menu and a close box
    kDialogCaption = 0x00C00000u,  // a title bar
    kDialogVisible = 0x10000000u,
    kDialogPopup = 0x80000000u,
};

}  // namespace vandrel
