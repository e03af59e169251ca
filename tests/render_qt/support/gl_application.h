#pragma once
// GL view tests need a GUI application on a real X display (the test runs
// under Xvfb) with the views' surface format as the default. Started the
// first time a test asks; lives until the process ends.

void EnsureGLApplication();
