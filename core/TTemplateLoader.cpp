/*
 * Reads a document template into a target object: constructing a loader makes sure the templates
 * are in the resource table, and Load opens the chosen one as a memory stream and hands it to the
 * base class's LoadStream.
 */
#include "core/TTemplateLoader.h"

#include <cstddef>
#include <mutex>

#include "core/CVException.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "resources/templates/DocumentTemplateData.h"

void RegisterDocumentTemplates() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < pd3res::kDocumentTemplateCount; ++i) {
            const pd3res::DocumentTemplateEntry& entry = pd3res::kDocumentTemplates[i];
            RegisterResourceData(kTemplateResourceType, entry.id, entry.data, entry.size);
        }
    });
}

TTemplateLoader::TTemplateLoader(TWorldObject* target, long resourceId)
    : TObjectLoader(target, false), resourceId_(resourceId) {
    RegisterDocumentTemplates();
}

void TTemplateLoader::Load(EditRecorder* action) {
    // Resource ids are 16-bit: a larger id must not wrap onto another template.
    if (resourceId_ < 0 || resourceId_ > 0x7FFF) ThrowCVException(CVException::kCheckFailed);
    // The range check makes this narrowing exact; without it 65750 (65536 + 214) would turn into
    // 214 and load the managers.
    TMemoryStream stream(kTemplateResourceType, static_cast<short>(resourceId_));
    LoadStream(&stream, action);
}
