#pragma once
// Loads a document template: a text-form object stream stored as a resource
// of type "PSYX". Template 214 holds a document's managers, 215 what a new
// document starts with (its annotation, first window and camera), 216 a new
// window with its camera.

#include "core/FourCC.h"
#include "core/TObjectLoader.h"

inline constexpr FourCC kTemplateResourceType("PSYX");

enum DocumentTemplateId : long {
    kManagersTemplate = 214,
    kNewDocumentTemplate = 215,
    kNewWindowTemplate = 216,
};

// Enters the templates compiled into the program into the resource table.
// Idempotent; the loader calls it itself.
void RegisterDocumentTemplates();

class TTemplateLoader : public TObjectLoader {
public:
    TTemplateLoader(TWorldObject* target, long resourceId);

    // Loads the template into the target. A missing template throws
    // CVException; read errors are those of the stream readers.
    void Load(EditRecorder* action) override;

    long GetResourceId() const { return resourceId_; }

private:
    long resourceId_;
};
