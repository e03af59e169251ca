/*
 * Attaches the creating functions of gravity, input and input manager to their registry tags, once
 * however often it is called, after the core classes are registered.
 */
#include "model/InputClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/TGravity.h"
#include "model/TInput.h"
#include "model/TInputMgr.h"

void RegisterInputClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        AttachClassFactory(TGravity::kGravityTag, &TGravity::CreateObject);
        AttachClassFactory(tags::kInpt, &TInput::CreateObject);
        AttachClassFactory(TInputMgr::kInputManagerTag, &TInputMgr::CreateObject);
    });
}
