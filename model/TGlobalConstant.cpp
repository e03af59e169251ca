#include "model/TGlobalConstant.h"

#include "core/CoreClasses.h"

const ClassTagEntry& TGlobalConstant::GetClassEntry() const {
    if (const ClassTagEntry* entry = ClassRegistry::Global().Find(classTag_)) return *entry;
    static const ClassTagEntry& base = (RegisterCoreClasses(), ClassEntryFor(FourCC("GlCn")));
    return base;
}

void TGlobalConstant::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(classTag_); }
