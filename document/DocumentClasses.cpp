#include "document/DocumentClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/ModelClasses.h"

void RegisterDocumentClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterModelClasses();
        // The engine world has no tag of its own: only its derived classes
        // (the frame history) are made by tag.
        AttachClassFactory(FourCC("KEng"), &TEngineSettings::CreateObject);
        AttachClassFactory(FourCC("Hist"), &KHistory::CreateObject);
    });
}
