// The document templates against the classes of every library the program
// is made of: each loads into a world without a refused record, and what it
// loads writes back and reads again to the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/ProgramWiring.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TTemplateLoader.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "model/TWorld.h"
#include "support/app_test_support.h"

namespace document_templates_test_cpp {
namespace {

namespace {

// Each template goes through a full round trip: it is loaded into a fresh world, the world is
// written to bytes, the bytes are read into a second world, and that world is written again for
// comparison. The same helper produces both byte strings, so they differ only if the worlds do.
// One recording message sink covers all the rounds and must still be empty at the end.
std::vector<uint8_t> WorldBytes(TWorld& world) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    // The copy below stops at the stream's length, so spare room in the block cannot enter the
    // comparison.
    const MemoryBlock* block = writer.GetBuffer();
    return std::vector<uint8_t>(block->Data(), block->Data() + writer.GetStream()->GetLength());
}

void LoadTemplateInto(TWorld& world, long id) {
    TTemplateLoader loader(&world, id);
    loader.Load(nullptr);
}

TEST(AppDocumentTemplatesTest, EachTemplateLoadsWithEveryClassAndWritesBack) {
    WireClasses();
    RecordingMessageSink messages;
    ScopedUserMessageSink scope(messages);
    ScopedEngineApi engine(&RealEngine());
    for (const long id : {kManagersTemplate, kNewDocumentTemplate, kNewWindowTemplate}) {
        SCOPED_TRACE(id);
        TWorld world;
        if (id != kManagersTemplate) {
            ASSERT_NO_THROW(LoadTemplateInto(world, kManagersTemplate));
        }
        // Counted after the managers are in, so the growth checked below comes from the template
        // itself.
        const long before = world.GetChildCount();
        ASSERT_NO_THROW(LoadTemplateInto(world, id));
        EXPECT_GT(world.GetChildCount(), before);
        const std::vector<uint8_t> written = WorldBytes(world);

        TWorld again;
        // The managers are loaded here in the managers round too, so equal child counts also mean
        // that reading adds no second set.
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
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace

}  // namespace
}  // namespace document_templates_test_cpp
