// What assistive technology (a screen reader, through Qt's accessibility bridge) learns about
// the display controls.
//
// InstallControlAccessibility() registers a factory with QAccessible that gives
// - CSegmentDisplay the static text role, the widget's accessible name as its name, and the
//   shown text (SegmentDisplayValue) as its value and as its text: a reader asks for the
//   digits the way it asks a label for its words. SetText() reports every change of that text
//   as a text update, which carries the old and the new text (over AT-SPI, "object:
//   text-changed"; Qt's bridge sends value changes only for numeric values);
// - CHyperlinkLabel the link role, its text as its name, the URL as its value and
//   description, the linked state and, once visited, the traversed state, and a press action
//   that opens the link as a click does (queued, so the caller is not held up by it).
// The log box needs no interface of its own: Qt's list interface reads the item texts from
// the model, which leaves the colour bytes out.
//
// The controls' constructors call it, so every control is covered before its interface is
// first asked for. Only the user-interface thread may call it; further calls do nothing.
#pragma once

#include <string>

#include <QString>

namespace vandrel {

void InstallControlAccessibility();

// The value a segment display reports for `text`: the characters without the line feed or the
// spaces around them (the padding cells and the time format's closing line feed show as empty
// cells, not as digits), read as Latin-1.
QString SegmentDisplayValue(const std::string& text);

}  // namespace vandrel
