#include "examples/generator/Examples.h"

#include "examples/generator/ExampleParts.h"

#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "model/TWorld.h"
#include "platform/VersionInfo.h"

namespace examples {

const std::vector<Example>& AllExamples() {
    static const std::vector<Example> examples = {
        {"pendulum.pd3", &BuildPendulum},
        {"fourbar.pd3", &BuildFourBar},
        {"spring-mass.pd3", &BuildSpringMass},
    };
    return examples;
}

bool WriteExample(const Example& example, const std::string& path) {
    // An example is the same bytes on every machine and in every build: its
    // properties name no user and no build number.
    VersionRecord neutral;
    neutral.strings["FileVersion"] = "1.0";
    ScopedVersionRecords version(neutral, std::nullopt);
    C3DDocTemplate docTemplate;
    C3DDoc* document = docTemplate.OpenDocumentFile("", false);
    if (!document) return false;
    if (TWorldObject* properties = document->GetWorld().FindObjectByTag(FourCC("Anno"))) {
        properties->SetStringAttr(FourCC(1209u), "");
        properties->SetStringAttr(FourCC(1210u), "");
    }
    example.build(*document);
    FrameBodies(*document, kNewWindowViewAspect);
    return document->OnSaveDocument(path);
}

}  // namespace examples
