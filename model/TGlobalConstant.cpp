/*
 * Finds the class entry through the tag each object carries, falling back to the general constant
 * entry when that tag is not registered.
 */
#include "model/TGlobalConstant.h"

#include "core/CoreClasses.h"
#include "core/Tags.h"

const ClassTagEntry& TGlobalConstant::GetClassEntry() const {
    if (const ClassTagEntry* entry = ClassRegistry::Global().Find(classTag_)) return *entry;
    static const ClassTagEntry& base = (RegisterCoreClasses(), ClassEntryFor(tags::kGlobalConstant));
    return base;
}

void TGlobalConstant::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(classTag_); }
