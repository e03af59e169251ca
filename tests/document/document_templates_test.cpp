// The document templates against every class registered so far: each loads
// into a real world without a refused record, and what it loads writes back
// and reads again to the same bytes. A class that later reads more of a
// template record than the record holds makes the text reader refuse it, and
// this test fails before any new document does.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TTemplateLoader.h"
#include "model/TWorld.h"
#include "support/document_fixture.h"

namespace document_templates_test_cpp {
namespace {

namespace {

doc_test::Bytes WorldBytes(TWorld& world) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const MemoryBlock* block = writer.GetBuffer();
    return doc_test::Bytes(block->Data(), block->Data() + writer.GetStream()->GetLength());
}

void LoadTemplateInto(TWorld& world, long id) {
    TTemplateLoader loader(&world, id);
    loader.Load(nullptr);
}

TEST(DocumentTemplatesTest, EachTemplateLoadsIntoAWorldAndWritesBack) {
    for (const long id : {kManagersTemplate, kNewDocumentTemplate, kNewWindowTemplate}) {
        SCOPED_TRACE(id);
        // Templates 215 and 216 are loaded into worlds that hold 214's
        // managers already.
        TWorld world;
        if (id != kManagersTemplate) {
            ASSERT_NO_THROW(LoadTemplateInto(world, kManagersTemplate));
        }
        const long before = world.GetChildCount();
        ASSERT_NO_THROW(LoadTemplateInto(world, id));
        if (id == kManagersTemplate) {
            EXPECT_GE(world.GetChildCount(), 4);  // unit, InMg, KEng, Grav at least
        }
        EXPECT_GE(world.GetChildCount(), before);
        const doc_test::Bytes written = WorldBytes(world);

        TWorld again;
        ASSERT_NO_THROW(LoadTemplateInto(again, kManagersTemplate));
        MemoryHandle block = NewMemoryHandle(static_cast<long>(written.size()));
        std::memcpy(block->Data(), written.data(), written.size());
        TMemoryStream stream(std::move(block));
        std::unique_ptr<TObjectStreamReader, void (*)(TObjectStreamReader*)> reader(
            new TObjectTableReader(&stream, &again), [](TObjectStreamReader* r) { r->Destroy(); });
        ASSERT_NO_THROW(reader->ReadAll());
        ASSERT_NO_THROW(reader->FinishLoading());
        EXPECT_EQ(again.GetChildCount(), world.GetChildCount());
        EXPECT_EQ(WorldBytes(again), written);
    }
}

}  // namespace

}  // namespace
}  // namespace document_templates_test_cpp
