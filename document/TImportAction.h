#pragma once
// Importing a document file into the world as one undo step: every object the
// file holds is added (blocks of classes the callback claims are skipped);
// afterwards the world's extents are published again and the first camera
// shows everything and takes that view as its home.

#include <string>

#include "core/TObjectLoader.h"
#include "document/TEditAction.h"

// Loads a tagged object stream file (either form) into its target.
class TFileLoader : public TObjectLoader {
public:
    TFileLoader(TWorldObject* target, bool merge, std::string path);

    // A file that cannot be opened or read throws before anything changes.
    void Load(EditRecorder* action) override;

    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
};

class TImportAction : public TEditAction {
public:
    // `merge`: blocks whose id matches an existing object are read into it.
    TImportAction(unsigned commandId, TWorld* world, bool undoable, const std::string& path, bool merge);

    // The loader asks it of every class tag; true skips the block.
    void SetCallback(StreamTagFilter callback) { loader_.SetTagFilter(callback); }

    void Apply() override;

    const TFileLoader& GetLoader() const { return loader_; }

private:
    TFileLoader loader_;
};
