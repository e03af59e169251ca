#include "core/TFormulaField.h"
#include "document/C3DDoc.h"
#include "examples/generator/ExampleParts.h"
#include "examples/generator/Examples.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TSpringDamper.h"

namespace examples {

void BuildSpringMass(C3DDoc& document) {
    // A 1 kg block on a 100 N/m spring: it bobs about 5 cm either side of
    // where it hangs at rest, twice in a little over a second.
    constexpr double kMass = 1.0, kSpring = 100.0, kNaturalLength = 0.3, kBlock = 0.1;
    TWorld& world = document.GetWorld();

    const Vector3 anchor(0, 0, 0.3), centre(0, 0, -0.15);
    // A cube: a bar as long as it is wide, centred on the block's centre.
    TBoxBody* block = AddBar(world, "block", Vector3(centre.x - kBlock / 2, 0, centre.z),
                             Vector3(centre.x + kBlock / 2, 0, centre.z), kBlock, kMass);
    TConstraint* spring = AddConstraint(world, "spring", constraint_codes::kSpringDamper,
                                        AddCoord(world, nullptr, anchor), AddCoord(world, block, centre));
    auto* element = dynamic_cast<TSpringDamper*>(spring->GetElement());
    if (!element) return;
    const TFormulaField stiffness(kSpring), natural(kNaturalLength), damping(0.0);
    element->SetFormulaAttr(TSpringDamper::kSpringAttribute, &stiffness);
    element->SetFormulaAttr(TSpringDamper::kNaturalLengthAttribute, &natural);
    element->SetFormulaAttr(TSpringDamper::kDamperAttribute, &damping);
}

}  // namespace examples
