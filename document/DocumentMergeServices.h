#pragma once
// What the document needs of the object that merges an updated CAD model
// into its world ("CAD_", one per document, made by the first merge). The
// application's CAD layer implements it beside its world-object base and
// registers the class under the tag.

#include <string>

#include "core/FourCC.h"

class DocumentMergeServices {
public:
    static constexpr FourCC kMergeTag{"CAD_"};

    virtual ~DocumentMergeServices() = default;
    // Reads the model file and brings its parts and mates into the world.
    // A file that cannot be read throws (CVException, FileException) and
    // leaves the world and its undo list as they were.
    virtual void MergeDocument(const std::string& path) = 0;
};
