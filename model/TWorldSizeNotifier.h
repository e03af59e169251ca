#pragma once
// An object that, when it joins a world, has the world's space manager
// publish the size of the world's extents. It comes into a document only from
// a stream that holds one and is never written back.

#include "core/TWorldObject.h"

class TWorldSizeNotifier : public TWorldObject {
public:
    // The notifier's class tag.
    static constexpr FourCC kNotifierTag{"Asyz"};

    TWorldSizeNotifier();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // Binds to the world, then the world's space manager (made when missing)
    // publishes the world's extent size.
    void SetSubject(TWorldObject* world) override;
};
