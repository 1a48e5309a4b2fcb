#pragma once
// The painted look on the window's surfaces (drawn by the portable layer's
// canvas routines), the button flashes with their pauses, and the pause that
// keeps a flash visible while the window stays alive.

#include "canvas.h"

#include <QColor>

#include <cstdint>
#include <functional>

namespace brolo::app {

class Surface;

inline QColor Qc(window::Colour colour) { return QColor(colour.r, colour.g, colour.b); }
inline const QColor kFlashBlue = Qc(window::kFlashBlue);
inline const QColor kShadow1 = Qc(window::kShadow1);
inline const QColor kShadow2 = Qc(window::kShadow2);
inline const QColor kShadow3 = Qc(window::kShadow3);

// 64 horizontal bands from topColour towards bottomColour over the surface.
void FadeBox(Surface &target, QColor topColour, QColor bottomColour);

// The raised frame with its detached shadow.
void dibuja(Surface &target, QColor cornerColour1, QColor cornerColour2);
// The pressed frame, then a pause of 200 ms.
void push_ini(Surface &target);
// The normal frame.
void push_Fin(Surface &target);
// The click flash: blue frame, a pause of 170 ms, then the frame with a blue top edge.
void pushbutton(Surface &target);

// Paints a percentage on a progress strip; above 100 is clamped, in the caller's variable too.
void DrawProgress(std::int16_t &percent, Surface &strip);

// Milliseconds since midnight; tests replace it to cross midnight.
using DayClock = std::function<double()>;
double MillisecondsSinceMidnight();
// Returns when the time has passed, processing the window's events meanwhile.
void WaitMilliseconds(double milliseconds, const DayClock &clock = MillisecondsSinceMidnight);

} // namespace brolo::app
