/*
 * Presents the open documents to scripts as a collection. It keeps no list of its own: lookup and
 * count ask the application's document template each time, so they follow documents as they open
 * and close. Documents are handed out through DDocument::ForDocument. A lookup that finds nothing
 * answers with a null object, while a failed open raises an automation error.
 */
#include "app/DDocuments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/automation/AutomationErrors.h"
#include "app/automation/DDocument.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"

namespace ddocuments_cpp {

bool SameTitle(const std::string& a, const std::string& b) {
    // The four-iterator form also compares lengths, so a title never matches a mere beginning of
    // another.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace ddocuments_cpp

const MemberTable& DDocuments::ClassMembers() {
    static const MemberTable table("DDocuments", &DispatchObject::ClassMembers(), {
        DispatchMember::PropertyWithArgs("Item", &DDocuments::GetItem),
        DispatchMember::Property("Count", &DDocuments::GetCount),
        DispatchMember::Method("Open", &DDocuments::Open),
    }, "Item");
    return table;
}

DispatchPtr DDocuments::GetItem(const Variant& index) {
    C3DDocTemplate* docTemplate = app_ ? app_->GetDocTemplate() : nullptr;
    if (!docTemplate) return DispatchPtr();
    const auto& documents = docTemplate->GetDocuments();
    const Variant key = index.Dereferenced();
    // Text is always taken as a title, so "2" does not mean the second document. Among equal
    // titles the first in the template's order wins.
    if (key.GetType() == VarType::BStr) {
        for (const auto& document : documents) {
            if (ddocuments_cpp::SameTitle(document->GetTitle(), key.GetBStr()))
                return DDocument::ForDocument(document.get());
        }
        return DispatchPtr();
    }
    // A number with a fraction is no position (rounding would find a
    // neighbour), as the collections' Item finds nothing for it.
    if (const std::optional<double> number = key.ToR8(); number && *number != std::floor(*number))
        return DispatchPtr();
    const std::optional<int32_t> position = key.ToI4();
    // Positions count from 1: with three documents 1 to 3 are accepted and read elements 0 to 2.
    if (!position || *position < 1 || *position > static_cast<int32_t>(documents.size())) return DispatchPtr();
    return DDocument::ForDocument(documents[static_cast<size_t>(*position - 1)].get());
}

int32_t DDocuments::GetCount() const {
    C3DDocTemplate* docTemplate = app_ ? app_->GetDocTemplate() : nullptr;
    return docTemplate ? static_cast<int32_t>(docTemplate->GetDocuments().size()) : 0;
}

DispatchPtr DDocuments::Open(const Variant& path) {
    const Variant file = path.Dereferenced();
    // An argument that is not text gives a null object, not an error.
    if (file.GetType() != VarType::BStr || !app_) return DispatchPtr();
    const std::string& name = file.GetBStr();
    if (HoldsNul(name))
        ThrowDispatchException(static_cast<int32_t>(AutomationError::FileOpenFailed),
                               FormatStringResource(doc_strings::kPathHoldsNul, {ShownPath(name)}));
    C3DDoc* document = nullptr;
    // What the open tells the user becomes the error's description.
    ScriptMessageCapture messages;
    try {
        // The recent-file list is the user's: a file a script opens for its
        // own work does not enter it.
        document = app_->OpenDocumentFile(DDocument::FullPath(name), false);
    } catch (const std::exception& e) {
        document = nullptr;
        // Shown while the capture is in place, so the exception's text joins the reasons for the
        // error below.
        ShowUserMessage(e.what());
    }
    // A null result and a caught exception both end here.
    if (!document) ThrowWithReasons(AutomationError::FileOpenFailed, messages);
    messages.PassOn();
    return DDocument::ForDocument(document);
}
