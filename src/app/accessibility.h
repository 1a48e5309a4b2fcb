#pragma once
// What a screen reader finds on the window: the painted command faces as
// push buttons that press, the progress strips as progress bars with their
// value, every control named in the current language.

#include <QString>

class QWidget;

namespace brolo::app {

// Set on a control to what a screen reader calls it; a face's name is its label's caption.
inline constexpr const char *kAccessibleRole = "brolo.accessibleRole";
inline constexpr const char *kRoleFace = "face";
inline constexpr const char *kRoleProgress = "progress";
inline constexpr const char *kRoleStrip = "strip";
// The percentage a progress strip shows.
inline constexpr const char *kProgressValue = "brolo.percent";
// A label's caption whole, and as fitting shortened it.
inline constexpr const char *kFullCaption = "brolo.caption";
inline constexpr const char *kElidedCaption = "brolo.elided";

// Installs the interfaces of the faces and strips, once per process.
void InstallAccessibleFaces();

// A label's caption as a screen reader should say it: whole, no mnemonic marks.
QString CaptionOf(const QWidget *label);

// Called once a picker or box over `owner` has closed: the window that has
// the keyboard is the one counted active again. While an accessibility
// listener holds the keys, the window a modal picker leaves gets them back
// before the picker is gone, and Qt then counts no window active, so no
// control in it is reported focused to a screen reader.
void ReturnActivation(QWidget *owner);

} // namespace brolo::app
