#pragma once
// The base of document-wide constant objects (gravity). The subclass gives
// its class tag to the constructor, and the object writes that tag to the
// stream as its class.

#include "core/TWorldObject.h"

class TGlobalConstant : public TWorldObject {
public:
    FourCC GetStoredClassTag() const { return classTag_; }

    // The registry entry of the stored tag.
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // Constants count as groups for the code that asks.
    bool GetGroupFlag() const override { return true; }

protected:
    explicit TGlobalConstant(FourCC classTag) : classTag_(classTag) {}

private:
    FourCC classTag_;
};
