#pragma once
// The one QApplication of a widget test program, on the offscreen platform.
// It is created at first use and deleted when the test run ends, before the
// program's static objects go (Qt's input devices still need it then).

class QApplication;

QApplication& guiApp();
