#pragma once
// The example documents shipped with the program. Each is built by a
// function that fills a new document's world; the generator saves every one
// through the document, and a test checks that the committed files are what
// the generator writes now. A new example is one builder and one line in
// the table (Examples.cpp).

#include <string>
#include <vector>

class C3DDoc;

namespace examples {

struct Example {
    std::string fileName;
    void (*build)(C3DDoc& document);
};

const std::vector<Example>& AllExamples();

// A compound pendulum: a bar hanging from a revolute joint, let go 10
// degrees from the vertical.
void BuildPendulum(C3DDoc& document);
// A crank-rocker four-bar linkage in a vertical plane, its crank driven by a
// revolute motor.
void BuildFourBar(C3DDoc& document);
// A block hanging from a linear spring under gravity, let go below where it
// would rest.
void BuildSpringMass(C3DDoc& document);

// Builds the example in a new untitled document and saves it to `path`;
// false (reported) when it could not be saved.
bool WriteExample(const Example& example, const std::string& path);

}  // namespace examples
