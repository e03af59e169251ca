#pragma once
// The one QApplication of a test process, made on first use on the offscreen
// platform (unless the environment chose another).

class QApplication;

QApplication& EnsureQtTestApp();
