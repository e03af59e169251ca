/*
 * Turns a parsed description into the model that runs read, with references between objects
 * resolved to vector indices and formula references to positions in one shared slot array.
 * Compiler first appends bodies, coords and constraints, then links and checks them, and only then
 * compiles formulas, because SlotResolver looks objects up in those finished vectors. Each
 * reference that binds either reserves new slots or reuses the ones an earlier formula got.
 * Problems do not abort the work: they are queued on the model as ask or stop conditions. The
 * collision setup, frame size and joint tree come last, as they are worked out from the filled
 * model.
 */
#include "Model.h"

#include "Collision.h"
#include "Tree.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace pdeng {

// ---------------------------------------------------------------------------
// Look-ups by id
// ---------------------------------------------------------------------------

int Model::BodyIndex(int32_t id) const { return bodyIds_.Find(bodies, id); }

// The index catches up with records appended since the previous call, so look-ups may be mixed
// with appends. With duplicate ids the first record wins.
int Model::CoordIndex(int32_t id) const { return coordIds_.Find(coords, id); }

// This index is built in its "last" mode, so with constraint ids 7, 9, 7 a look-up of 7 gives 2,
// where the body and coord look-ups would give 0.
int Model::LastConstraintIndex(int32_t id) const { return constraintIds_.Find(constraints, id); }

// ---------------------------------------------------------------------------
// Compiling a description: frames, formula references, bodies, coords, constraints
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kInputTag = MakeTag("Inpt");
constexpr uint32_t kSpringTag = MakeTag("Spng");
// Used when a description asks for mutual attraction without giving the constant.
constexpr double kDefaultGravitationalConstant = 6.672041e-11;

// The length of the list alone selects the layout, tested from longest to shortest, so 13 or 14
// values are read as the 12-value form. Fewer than 6 values leave the default origin and rotation.
void DecodeFrame(const std::vector<double>& f, Vec3& origin, Mat3& rotation) {
    origin = Vec3{};
    rotation = Mat3{};
    if (f.size() >= 15) {
        origin = {f[0], f[1], f[2]};
        Mat3 m;
        // The nine matrix entries follow the origin and the three angles, row by row: i = 5 reads
        // f[11] into row 1, column 2.
        for (int i = 0; i < 9; ++i) m.m[i / 3][i % 3] = f[6 + size_t(i)];
        // The matrix takes precedence over the angles stored beside it; they are used only when it
        // cannot be made orthonormal.
        if (Orthonormalize(m))
            rotation = m;
        else
            rotation = MatFromEuler({f[3], f[4], f[5]});
    } else if (f.size() >= 12) {
        // Three rows of four values, the fourth of each being an origin component: the origin
        // comes from f[3], f[7] and f[11]. There are no angles to fall back on here, so a matrix
        // that fails leaves the default rotation.
        Mat3 m;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m.m[r][c] = f[size_t(r * 4 + c)];
            origin[r] = f[size_t(r * 4 + 3)];
        }
        if (Orthonormalize(m)) rotation = m;
    } else if (f.size() >= 7) {
        origin = {f[0], f[1], f[2]};
        rotation = MatFromQuat(Normalized(Quat{f[3], f[4], f[5], f[6]}));
    } else if (f.size() >= 6) {
        origin = {f[0], f[1], f[2]};
        rotation = MatFromEuler({f[3], f[4], f[5]});
    }
    // Origin and rotation are checked separately, so a bad origin does not discard a good
    // rotation. One non-finite entry resets the whole rotation, since a partly replaced matrix
    // would no longer be a rotation.
    if (!IsFinite(origin)) origin = Vec3{};
    for (auto& row : rotation.m)
        for (double v : row)
            if (!std::isfinite(v)) { rotation = Mat3{}; return; }
}

// Gives every distinct world reference of the formulas its slots, and remembers
// which formulas could not be bound so that their owners are reported.
class SlotResolver : public FormulaResolver {
public:
    SlotResolver(Model& model, const std::map<int32_t, BlockKind>& kinds) : model_(model), kinds_(kinds) {}

    // Id of the object whose formula is being compiled. It must be set before each compile,
    // because ResolveInput records it as a reader of the input.
    int32_t owner = 0;
    // The formulas being compiled are the outputs written with each frame (evaluated once,
    // at the frame's end), not formulas the steps evaluate.
    bool outputs = false;

    // Returns the first slot of the referenced value, or -1 when the reference cannot be bound.
    // Several formulas naming the same value receive the same slot.
    int Resolve(const FormulaRef& ref) override {
        switch (ref.word) {
        case FormulaRef::Body: return ResolveBody(ref);
        case FormulaRef::Coord: return ResolveCoord(ref);
        case FormulaRef::Constraint: return ResolveConstraint(ref);
        case FormulaRef::Input: return ResolveInput(ref.id);
        case FormulaRef::NormalForce:
        case FormulaRef::FrictionForce:
        case FormulaRef::NormalImpulse: {
            int a = model_.BodyIndex(ref.id), b = model_.BodyIndex(ref.id2);
            if (a < 0 || b < 0) return -1;
            SlotSource source = ref.word == FormulaRef::NormalForce     ? SlotSource::NormalForce
                                : ref.word == FormulaRef::FrictionForce ? SlotSource::FrictionForce
                                                                        : SlotSource::NormalImpulse;
            // The ordered body pair is packed into one number: with 4 bodies, a = 2 and b = 3 give
            // 11, while the reverse gives 14 and so has slots of its own. The body count must
            // already be final, or equal pairs would get different keys.
            return Bind(source, a * int(model_.bodies.size()) + b, 3);
        }
        }
        return -1;
    }

private:
    // Slot ranges are handed out by advancing slotCount, which starts at 3: a first binding of
    // width 3 takes slots 3 to 5 and the next begins at 6. Width is not part of the key, so a
    // given source has to be bound with the same width every time.
    int Bind(SlotSource source, int object, int width) {
        auto key = std::make_tuple(int(source), object);
        auto it = bound_.find(key);
        if (it != bound_.end()) return it->second;
        int first = model_.slotCount;
        model_.slotCount += width;
        model_.slots.push_back(SlotBinding{source, object, first});
        bound_.emplace(key, first);
        return first;
    }

    int ResolveBody(const FormulaRef& ref) {
        int b = model_.BodyIndex(ref.id);
        if (b < 0) return -1;
        static const std::pair<const char*, SlotSource> members[] = {
            {"p", SlotSource::BodyP}, {"v", SlotSource::BodyV}, {"a", SlotSource::BodyA},
            {"r", SlotSource::BodyR}, {"w", SlotSource::BodyW}, {"alf", SlotSource::BodyAlf},
            {"l", SlotSource::BodyL}, {"h", SlotSource::BodyH}, {"ke", SlotSource::BodyKe},
            {"pe", SlotSource::BodyPe}};
        // These members take three slots each, ke and pe included; mass below takes one.
        for (const auto& [name, source] : members)
            if (ref.member == name) return Bind(source, b, 3);
        if (ref.member == "mass") return Bind(SlotSource::BodyMass, b, 1);
        return -1;
    }

    int ResolveCoord(const FormulaRef& ref) {
        int c = model_.CoordIndex(ref.id);
        if (c < 0) return -1;
        static const std::pair<const char*, SlotSource> members[] = {
            {"p", SlotSource::CoordP}, {"v", SlotSource::CoordV}, {"a", SlotSource::CoordA},
            {"r", SlotSource::CoordR}, {"w", SlotSource::CoordW}, {"alf", SlotSource::CoordAlf}};
        for (const auto& [name, source] : members)
            if (ref.member == name) return Bind(source, c, 3);
        return -1;
    }

    int ResolveConstraint(const FormulaRef& ref) {
        // An id that is unknown or belongs to another kind of block gives -1, and so does a member
        // name outside the list. A listed name that this constraint does not supply reads the zero
        // slot instead and is not reported.
        auto kind = kinds_.find(ref.id);
        if (kind == kinds_.end() || kind->second != BlockKind::Constraint) return -1;
        static const char* const members[] = {"p", "v", "a", "r", "w", "alf", "thetax", "thetay", "thetaz",
                                              "length", "dv", "force", "torque", "impulse", "momentimpulse",
                                              "tension", "tensionimpulse"};
        if (std::find_if(std::begin(members), std::end(members),
                         [&](const char* m) { return ref.member == m; }) == std::end(members))
            return -1;
        // Loads report what they apply; joints and lines their relative motion and reactions.
        const int index = model_.LastConstraintIndex(ref.id);
        if (index < 0) return kZeroSlot;
        // A load supplies only force and torque. Asking a load for its length, for example, yields
        // zero.
        if (model_.constraints[size_t(index)].cls == 1) {
            if (ref.member == "force") return Bind(SlotSource::LoadForce, index, 3);
            if (ref.member == "torque") return Bind(SlotSource::LoadTorque, index, 3);
            return kZeroSlot;
        }
        ConstraintMember member;
        int width = 1;
        if (!LookupConstraintMember(ref.member, member, width)) return kZeroSlot;
        const auto slotKey = std::make_pair(int(member), index);
        if (auto known = constraintSlotOf_.find(slotKey); known != constraintSlotOf_.end()) {
            ConstraintSlot& cs = model_.constraintSlots[known->second];
            // The flag only ever goes from false to true, so one formula evaluated by the steps is
            // enough to keep the member up to date during them, whichever formula was compiled
            // first.
            cs.duringSteps = cs.duringSteps || !outputs;
            return cs.first;
        }
        // Constraint members have their own table but draw on the same counter as Bind, which
        // keeps the two sets of slot ranges from overlapping.
        int first = model_.slotCount;
        model_.slotCount += width;
        constraintSlotOf_.emplace(slotKey, model_.constraintSlots.size());
        model_.constraintSlots.push_back(ConstraintSlot{member, index, first, !outputs});
        return first;
    }

    int ResolveInput(int32_t id) {
        for (InputBinding& in : model_.inputs) {
            if (in.inputId == id) {
                // An object is listed once per input, even when both its mass and its friction
                // read it.
                if (std::find(in.owners.begin(), in.owners.end(), owner) == in.owners.end())
                    in.owners.push_back(owner);
                return in.slot;
            }
        }
        int slot = Bind(SlotSource::Input, id, 1);
        model_.inputs.push_back(InputBinding{id, slot, {owner}});
        return slot;
    }

    Model& model_;
    const std::map<int32_t, BlockKind>& kinds_;
    std::map<std::tuple<int, int>, int> bound_;
    // Where each (member, constraint) has its entry in constraintSlots.
    std::map<std::pair<int, int>, size_t> constraintSlotOf_;
};

// Carries out one compilation, appending to the model it was given. It keeps pointers into the
// description's objects, so the description must stay alive and unchanged until Run returns.
class Compiler {
public:
    // The resolver receives a reference to a map that is still empty here. It is filled in the
    // body, before Run compiles the first formula. When ids repeat, the kind of the last object
    // stays.
    Compiler(const Description& d, Model& m) : desc_(d), model_(m), resolver_(m, kinds_) {
        for (const ObjectDesc& o : d.objects) kinds_[o.id] = o.kind;
    }

    void Run() {
        // Shapes first, so that formulas can name any object whatever the block order.
        for (const ObjectDesc& o : desc_.objects) {
            if (o.kind == BlockKind::Body) AddBody(o);
            if (o.kind == BlockKind::Coord) AddCoord(o);
        }
        for (const ObjectDesc& o : desc_.objects)
            if (o.kind == BlockKind::Constraint) AddConstraint(o);
        // Coords need their body links before the constraints are checked, because the check
        // rejects constraints on coords whose body is missing and asks whether the bodies are
        // anchored.
        ResolveCoordBodies();
        CheckConstraints();
        bool sawSettings = false;
        for (const ObjectDesc& o : desc_.objects)
            if (o.kind == BlockKind::Settings && !sawSettings) {
                // Only the first settings block counts. Its gravity formulas may name bodies and
                // constraints, so it is handled after those have been added.
                AddSettings(o);
                sawSettings = true;
            }
        if (!sawSettings) {
            // Without a settings block a frame is a single step of 0.02; the remaining settings
            // keep the defaults of their struct.
            model_.settings.stepsPerFrame = 1;
            model_.settings.step = 0.02;
            model_.settings.frameTime = 0.02;
        }
        CompileBodyFormulas();
        CompileConstraintFormulas();
        AddStateObjects();
        // Decided before the collision setup is examined, because conditions about open surfaces
        // are not raised in assembly mode.
        model_.settings.assemblyMode = LooksLikeAssembly();
        auto collision = std::make_shared<CollisionSetup>(CollisionSetupFrom(desc_, model_));
        if (!model_.settings.assemblyMode)
            for (const Condition& c : OpenSurfaceConditions(*collision)) model_.stopConditions.push_back(c);
        model_.collision = std::move(collision);
        // Bytes per frame: 2 bodies, 1 coord and one state object recording 3 values give 208 + 56
        // + 24 = 288.
        model_.frameSize = 104 * model_.bodies.size() + 56 * model_.coords.size();
        for (const StateObjectModel& s : model_.stateObjects) model_.frameSize += 8 * size_t(s.count);
    }

private:
    // A plain number becomes a constant without touching the resolver. A text that fails to
    // compile or leaves references unresolved queues a condition naming its owner, and the formula
    // is still returned so that compilation carries on.
    Formula Compile(const FieldValue& f, int32_t owner) {
        if (!f.isText) return Formula::Constant(f.number);
        Formula formula;
        resolver_.owner = owner;
        FormulaStatus st = formula.Compile(f.text, &resolver_);
        if (st.code != 0 || !formula.unresolved().empty()) Ask(PD_FORMULA_UNREADABLE, owner);
        return formula;
    }

    void Ask(int32_t code, int32_t id1, int32_t id2 = 0) {
        model_.askConditions.push_back(Condition{code, id1, id2, 0.0, 0.0});
    }
    void Stop(int32_t code, int32_t id1, int32_t id2 = 0) {
        model_.stopConditions.push_back(Condition{code, id1, id2, 0.0, 0.0});
    }

    void AddBody(const ObjectDesc& o) {
        BodyModel b;
        b.id = o.id;
        b.anchored = o.body.anchored;
        DecodeFrame(o.body.frame, b.origin, b.rotation);
        // An anchored body keeps zero velocity even if the description gives one. Linear and
        // angular parts are checked separately, so a non-finite value clears only its own part.
        if (o.body.velocity && !b.anchored) {
            const auto& v = *o.body.velocity;
            b.velocity = {v[0], v[1], v[2]};
            b.angularVelocity = {v[3], v[4], v[5]};
            if (!IsFinite(b.velocity)) b.velocity = Vec3{};
            if (!IsFinite(b.angularVelocity)) b.angularVelocity = Vec3{};
        }
        if (o.body.hasMassProps) b.com = {o.body.com[0], o.body.com[1], o.body.com[2]};
        if (!IsFinite(b.com)) b.com = Vec3{};
        double c = o.body.charDim.value_or(1.0);
        // Zero, negative, infinite and NaN sizes all become 1; NaN is caught because it fails the
        // comparison with zero.
        b.charDim = (c > 0.0 && std::isfinite(c)) ? c : 1.0;
        // Appended together with the body, so that centres[i] belongs to bodies[i]. bodyDescs_
        // below is kept in step in the same way.
        model_.centres.push_back(b.com);
        model_.bodies.push_back(std::move(b));
        bodyDescs_.push_back(&o);
    }

    void AddCoord(const ObjectDesc& o) {
        CoordModel c;
        c.id = o.id;
        DecodeFrame(o.coord.frame, c.origin, c.rotation);
        model_.coords.push_back(c);
        coordDescs_.push_back(&o);
    }

    // Links each coord to its body. The id 0 means the ground and leaves the index at -1.
    void ResolveCoordBodies() {
        for (size_t i = 0; i < model_.coords.size(); ++i) {
            const CoordDesc& d = coordDescs_[i]->coord;
            // The main body field wins whenever it is present, even when it holds 0; the
            // alternative is read only in its absence.
            int32_t bodyId = d.body ? *d.body : d.bodyAlt.value_or(0);
            if (bodyId == 0) continue;
            int b = model_.BodyIndex(bodyId);
            if (b < 0) {
                Ask(PD_OBJECT_MISSING, model_.coords[i].id, bodyId);
                // The coord's body index is -1, just like that of a ground coord, so this set is
                // what lets CheckConstraints tell the two apart.
                missingBodyCoords_.insert(int(i));
            }
            model_.coords[i].body = b;
        }
    }

    void AddConstraint(const ObjectDesc& o) {
        const ConstraintDesc& d = o.constraint;
        ConstraintModel c;
        c.id = o.id;
        c.cls = d.hasClass ? d.cls : 0;
        // A spring element is treated as class 2 whatever class the block states, or if it states
        // none. Otherwise a missing class becomes 0, which is rejected later if the constraint has
        // terms.
        if (d.element == kSpringTag) c.cls = 2;
        c.classObject = d.classObject;
        c.element = d.element;
        c.optimized = d.optimized;
        c.assemblyTerms = d.assemblyTerms;
        model_.constraints.push_back(std::move(c));
        constraintDescs_.push_back(&o);
    }

    // Fills in the coord indices and decides which constraints are usable. A missing object queues
    // an ask condition, a malformed term a stop condition, and one constraint can raise both.
    void CheckConstraints() {
        for (size_t i = 0; i < model_.constraints.size(); ++i) {
            ConstraintModel& c = model_.constraints[i];
            const ConstraintDesc& d = constraintDescs_[i]->constraint;
            for (int32_t coordId : d.coords) {
                int k = model_.CoordIndex(coordId);
                if (k < 0) {
                    Ask(PD_OBJECT_MISSING, c.id, coordId);
                    c.usable = false;
                } else if (missingBodyCoords_.count(k)) {
                    Ask(PD_OBJECT_MISSING, c.id, coordId);
                    c.usable = false;
                }
                // Pushed even when it is -1, so that positions match the description's list. Such
                // an entry makes the constraint unusable, and the early continue below keeps it
                // from being used as an index.
                c.coords.push_back(k);
            }
            // The assembly terms are checked only when the block has no ordinary ones.
            const std::vector<TermDesc>& terms = d.hasTerms ? d.terms : d.assemblyTerms;
            bool malformed = (c.cls < 1 || c.cls > 3) && !terms.empty();
            for (const TermDesc& t : terms) {
                // Accepted ranges are 0 to 3 for group, 0 to 2 for kind and 0 to 5 for index;
                // class 2 narrows the index to 0.
                if (t.group < 0 || t.group > 3 || t.kind < 0 || t.kind > 2 || t.index < 0 || t.index > 5) malformed = true;
                if (c.cls == 2 && t.index != 0) malformed = true;
            }
            // A load acts at one coord, while the other classes relate two. A constraint without
            // terms is not held to this count.
            size_t need = c.cls == 1 ? 1 : 2;
            if (!terms.empty() && d.coords.size() < need) malformed = true;
            if (malformed) {
                Stop(PD_TERM_UNREADABLE, c.id);
                c.usable = false;
            }
            if (!c.usable) continue;
            // A kinematic constraint between fixed bodies only has nothing it could move.
            bool kinematic = false;
            for (const TermDesc& t : terms)
                if (t.group >= 1 && (c.cls == 3 || c.cls == 2)) kinematic = true;
            if (kinematic) {
                bool allFixed = true;
                for (int k : c.coords) {
                    // A coord on the ground has body -1 and counts as fixed, so a single body that
                    // is not anchored is enough to clear allFixed.
                    int b = model_.coords[size_t(k)].body;
                    if (b >= 0 && !model_.bodies[size_t(b)].anchored) allFixed = false;
                }
                if (allFixed) Stop(PD_FIXED_COORDS, c.id);
            }
            if (c.cls == 1 && c.classObject != 0) {
                int k = model_.CoordIndex(c.classObject);
                // A class object that is not found, or a coord on the ground, leaves followBody at
                // -1, which means world axes; no condition is raised for it.
                if (k >= 0) c.followBody = model_.coords[size_t(k)].body;
            }
        }
    }

    void AddSettings(const ObjectDesc& o) {
        const SettingsDesc& d = o.settings;
        Settings& s = model_.settings;
        s.kuttaMerson = d.integrator != 0;
        // Variable steps are possible only with the Kutta-Merson integrator; with the other one
        // the description's wish is ignored.
        s.variableStep = s.kuttaMerson && d.variableStep != 0;
        s.stepsPerFrame = std::max(1, d.stepsPerFrame);
        s.step = (d.step > 0.0 && std::isfinite(d.step)) ? d.step : 0.01;
        // Uses the corrected values, not the raw ones: a step of 0 with 4 steps per frame becomes
        // 0.01 and gives a frame time of 0.04.
        s.frameTime = s.step * s.stepsPerFrame;
        s.tolerance = d.tolerance;
        s.positionError = d.positionError;
        s.assemblyError = d.assemblyError;
        if (d.orientationError) s.orientationError = *d.orientationError;
        s.overlapFactor = d.overlapFactor;
        s.warnInaccurate = d.warnInaccurate != 0;
        s.warnOverlap = d.warnOverlap != 0;
        s.warnRedundant = d.warnRedundant != 0;
        s.warnInconsistent = d.warnInconsistent != 0;
        s.gravityOwner = o.id;
        // Type 2 is mutual attraction; every other type takes the vector as written (the
        // program writes zeros for "no gravity", and a leading 0 with a vector is a uniform field).
        if (d.hasGravity && d.gravityType == 2) {
            s.mutualGravity = true;
            s.gravitationalConstant = d.gravityConstant.value_or(kDefaultGravitationalConstant);
        } else if (d.hasGravity) {
            for (int i = 0; i < 3; ++i) s.gravity[i] = Compile(d.gravity[i], o.id);
        }
        settingsDesc_ = &o;
    }

    void CompileBodyFormulas() {
        for (size_t i = 0; i < model_.bodies.size(); ++i) {
            BodyModel& b = model_.bodies[i];
            const BodyDesc& d = bodyDescs_[i]->body;
            b.mass = d.mass ? Compile(*d.mass, b.id) : Formula::Constant(1.0);
            // The first friction field counts unless it is a plain zero.
            bool firstZero = !d.friction.isText && d.friction.number == 0.0;
            // With 0 in the first field and 0.3 in the second, 0.3 is used. A first field written
            // as text counts even if it evaluates to zero, because only a plain number is tested.
            b.friction = Compile(firstZero ? d.friction2 : d.friction, b.id);
            b.restitution = Compile(d.restitution, b.id);
            if (d.inertia) {
                for (int k = 0; k < 6; ++k) b.inertia[k] = Compile((*d.inertia)[size_t(k)], b.id);
            } else {
                // In the order Ixx Ixy Ixz Iyy Iyz Izz the ones fall on the diagonal, giving a
                // unit inertia without products.
                static const double unit[6] = {1, 0, 0, 1, 0, 1};
                for (int k = 0; k < 6; ++k) b.inertia[k] = Formula::Constant(unit[k]);
            }
        }
    }

    void CompileConstraintFormulas() {
        for (size_t i = 0; i < model_.constraints.size(); ++i) {
            ConstraintModel& c = model_.constraints[i];
            const ConstraintDesc& d = constraintDescs_[i]->constraint;
            for (const TermDesc& t : d.terms) {
                TermModel term;
                term.group = t.group;
                term.index = t.index;
                term.kind = t.kind;
                term.value = Compile(t.value, c.id);
                c.terms.push_back(std::move(term));
            }
            // Without an activation formula the constraint gets the constant 1.
            c.activation = d.activation ? Compile(*d.activation, c.id) : Formula::Constant(1.0);
        }
    }

    void AddStateObjects() {
        std::vector<const ObjectDesc*> owners;
        for (const ObjectDesc& o : desc_.objects)
            if (o.hasState && o.stateCount > 0) owners.push_back(&o);
        // Ascending ids, with equal ids left in description order by the stable sort.
        std::stable_sort(owners.begin(), owners.end(),
                         [](const ObjectDesc* a, const ObjectDesc* b) { return a->id < b->id; });
        for (const ObjectDesc* o : owners) {
            StateObjectModel s;
            s.id = o->id;
            s.isInput = !o->tags.empty() && o->tags.front() == kInputTag;
            s.count = o->stateCount;
            // Tells the resolver that constraint members read here need no updating during the
            // steps. It is reset straight after the loop, or formulas compiled later would be
            // marked the same way.
            resolver_.outputs = true;
            for (const FieldValue& field : o->stateFields) s.outputs.push_back(Compile(field, o->id));
            resolver_.outputs = false;
            // An input that records 3 values but gives 1 field needs a value for the other two, so
            // a reference to itself is compiled. For other objects the missing formula keeps its
            // default.
            if (s.isInput && size_t(s.count) > s.outputs.size()) {
                // The input's own value: bound like input[id], without a report when it is absent.
                resolver_.owner = 0;
                s.missing.Compile("input[" + std::to_string(o->id) + "]", &resolver_);
            }
            model_.stateObjects.push_back(std::move(s));
        }
    }

    // True only if the settings block used has record 42 without 44 or 1601, no object has state,
    // and every constraint has record 100008 without 100001 or 100010. A description without
    // constraints can therefore still qualify.
    bool LooksLikeAssembly() const {
        if (!settingsDesc_) return false;
        const ObjectDesc& k = *settingsDesc_;
        bool onlyIntegration = k.HasRecord(42) && !k.HasRecord(44) && !k.HasRecord(1601);
        if (!onlyIntegration) return false;
        for (const ObjectDesc& o : desc_.objects) {
            if (o.hasState) return false;
            if (o.kind == BlockKind::Constraint &&
                (!o.HasRecord(100008) || o.HasRecord(100001) || o.HasRecord(100010)))
                return false;
        }
        return true;
    }

    const Description& desc_;
    Model& model_;
    // Declared before resolver_, because members are constructed in declaration order and the
    // resolver binds a reference to this map.
    std::map<int32_t, BlockKind> kinds_;
    SlotResolver resolver_;
    std::vector<const ObjectDesc*> bodyDescs_, coordDescs_, constraintDescs_;
    std::set<int> missingBodyCoords_;
    const ObjectDesc* settingsDesc_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

std::shared_ptr<const Model> CompileModel(const Description& description) {
    auto model = std::make_shared<Model>();
    Compiler(description, *model).Run();
    // The tree is built from the model after Run has filled it, and the result is then handed out
    // as const.
    model->tree = std::make_shared<const TreeModel>(BuildTree(*model));
    return model;
}

}  // namespace pdeng
