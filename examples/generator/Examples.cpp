#include "examples/generator/Examples.h"

#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"

namespace examples {

const std::vector<Example>& AllExamples() {
    static const std::vector<Example> examples = {
        {"pendulum.pd3", &BuildPendulum},
        {"fourbar.pd3", &BuildFourBar},
    };
    return examples;
}

bool WriteExample(const Example& example, const std::string& path) {
    C3DDocTemplate docTemplate;
    C3DDoc* document = docTemplate.OpenDocumentFile("", false);
    if (!document) return false;
    example.build(*document);
    return document->OnSaveDocument(path);
}

}  // namespace examples
