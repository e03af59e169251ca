/*
 * Keeps a formula's links in step with the "[id]" references in its text. ParseReferences drops
 * the old links, scans the text for ids, resolves each through the stream reader or LookUpSubject,
 * and records what it linked in linked_. It runs again after a change of text or owner. In the
 * other direction, a changed identifier arrives in OnValueChanged, which has the text renumbered.
 * Two flags, parsing_ and renumbering_, keep these two paths from re-entering themselves.
 */
#include "core/ReferenceFormula.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/TGroup.h"
#include "core/TObjectStreamReader.h"
#include "core/TWorldObject.h"

namespace {

// atoi's reading of the text between the brackets, but a number out of the
// 32-bit range is no id at all.
bool ParseBracketedId(const std::string& text, int32_t* id) {
    // Text without leading digits reads as 0, so "[]" and "[abc]" both yield id 0, while "[12x]"
    // yields 12.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps value far from 64-bit overflow however many digits follow. The bound
        // is one above the maximum because 2147483648 is still valid behind a minus sign; without
        // one, the range check below refuses it.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return false;
    *id = static_cast<int32_t>(value);
    return true;
}

}  // namespace

std::vector<int32_t> FormulaReferenceIds(const std::string& text) {
    std::vector<int32_t> ids;
    size_t from = 0;
    for (;;) {
        size_t open = text.find('[', from);
        if (open == std::string::npos) break;
        size_t close = text.find(']', open + 1);
        if (close == std::string::npos) break;
        int32_t id;
        if (ParseBracketedId(text.substr(open + 1, close - open - 1), &id)) ids.push_back(id);
        from = close + 1;
    }
    return ids;
}

ReferenceFormula::ReferenceFormula(TWorldObject* owner) : ReferenceNode(owner), owner_(owner) {}

ReferenceFormula& ReferenceFormula::operator=(const TFormulaField& other) {
    TFormulaField::operator=(other);  // OnChanged follows the new text
    return *this;
}

void ReferenceFormula::SetOwner(TWorldObject* owner) {
    Rebind(owner);
    owner_ = owner;
    // Comes last, since LookUpSubject searches the world of the new owner_.
    ParseReferences(nullptr);
}

void ReferenceFormula::ReleaseAllSubjects() {
    for (ObservedLong* subject : linked_)
        if (DependsOn(subject)) RemoveSubject(subject);
    linked_.clear();
}

void ReferenceFormula::ParseReferences(ObjectStreamReader* reader) {
    // A nested call returns at once, so linked_ is not rebuilt while an outer call is working on
    // it. The guard lowers the flag on every way out, including the early return for a field that
    // is no formula.
    if (parsing_) return;
    parsing_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{parsing_};

    // Released before the formula test, so that a field turned into a plain number keeps no links.
    ReleaseAllSubjects();
    if (!IsFormula()) return;

    auto* streamReader = dynamic_cast<TObjectStreamReader*>(reader);
    for (int32_t id : FormulaReferenceIds(GetText())) {
        ObservedLong* subject = nullptr;
        if (streamReader) {
            if (TWorldObject* object = streamReader->FindObjectById(id, false)) subject = &object->GetIdSubject();
        }
        if (!subject) subject = LookUpSubject(id);
        // An id written twice, as in "[7]+[7]", is linked only once.
        if (!subject || DependsOn(subject)) continue;
        AddSubject(subject);
        linked_.push_back(subject);
    }
}

bool ReferenceFormula::ReferencesObject(TWorldObject* object) const {
    return object && DependsOn(&object->GetIdSubject());
}

std::vector<ObservedLong*> ReferenceFormula::GetReferenceList() const {
    std::vector<ObservedLong*> out;
    for (ObservedLong* subject : linked_)
        if (DependsOn(subject) && std::find(out.begin(), out.end(), subject) == out.end()) out.push_back(subject);
    return out;
}

ObservedLong* ReferenceFormula::LookUpSubject(int32_t key) {
    if (!owner_) return nullptr;
    auto* world = dynamic_cast<TGroup*>(owner_->GetWorld());
    if (!world) return nullptr;
    const ObservableList& children = world->GetChildren();
    // This list is indexed from 1. The first child with the id wins, and only the world's direct
    // children are searched.
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        if (child && child->GetId() == key) return &child->GetIdSubject();
    }
    return nullptr;
}

void ReferenceFormula::OnValueChanged(int32_t oldValue, int32_t newValue) {
    // Notices that arrive while the text is being rewritten are ignored, so one renumbering cannot
    // start another inside itself.
    if (renumbering_ || !IsFormula()) return;
    renumbering_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{renumbering_};
    RenumberReferences(oldValue, newValue);
}
