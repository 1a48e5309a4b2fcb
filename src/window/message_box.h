#pragma once
// A message box of the desktop program, as the window and the command-line
// job show it; each front end shows it its own way.

#include "messages.h"

#include <string>

namespace brolo::window {

enum class BoxIcon { Information, Warning, Question, Stop };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct MessageBox {
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::Information;
    std::string title;
    std::string text;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
    // The main window is hidden while this box is up, and shown and repainted afterwards.
    bool hideWindow = false;
    // The file the box is about, where there is one (the part waited for).
    std::string subject;
    // Which message this is, for front ends that answer without a window.
    Msg message = Msg::Count;
};

} // namespace brolo::window

namespace brolo::app {
using window::BoxAnswer;
using window::BoxButtons;
using window::BoxIcon;
using window::MessageBox;
} // namespace brolo::app
