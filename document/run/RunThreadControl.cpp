#include "document/run/RunThreadControl.h"

RunThreadControl& RunThreadControl::Global() {
    static RunThreadControl control;
    return control;
}

void RunThreadControl::Stop() {
    stopFlag_.store(1);
    // With no run thread alive there is nothing to release or wait for, and
    // no run message can be queued.
    stopFlag_.store(0);
}
