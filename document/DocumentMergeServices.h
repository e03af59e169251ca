#pragma once
// What the document needs of the object that merges an updated CAD model
// into its world ("CAD_", one per document, made by the first merge). The
// application's CAD layer implements it beside its world-object base and
// registers the class under the tag.

#include <cstdint>
#include <string>

#include "core/FourCC.h"

class DocumentMergeServices {
public:
    static constexpr FourCC kMergeTag{"CAD_"};
    // The CVException code of a model that was read but cannot be merged;
    // its string is the reason, as a phrase ("its constraints join ...").
    static constexpr int32_t kModelRefused = 61780;

    virtual ~DocumentMergeServices() = default;
    // Reads the model file and brings its parts and mates into the world.
    // A file that cannot be read throws (CVException, FileException), and a
    // model that cannot be merged throws CVException kModelRefused; both
    // leave the world and its undo list as they were, and so does a model
    // that brings nothing in.
    virtual void MergeDocument(const std::string& path) = 0;
};
