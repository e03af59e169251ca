#include "model/BodyClasses.h"

#include <mutex>

#include "core/CoreClasses.h"

void RegisterBodyClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The program's class table holds "Mass" as an abstract class under
        // "3Obj" and its kinds under "Mass"; a kind becomes creatable by tag
        // once its factory is attached here.
        RegisterCoreClasses();
    });
}
