#pragma once
// The Windows headers as this front end uses them: the wide API, and the
// names of the portable layer (a MessageBox above all) left alone.

#include <windows.h>

#undef MessageBox
