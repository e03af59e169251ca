// Linked into every test program of the program's libraries: a class factory
// that a test suite replaces with a stand-in (a history, a selection, a space
// manager, ...) is put back when the suite ends, so that the next suite of the
// same process makes the classes the program itself set up. A suite that
// needs a stand-in attaches it in SetUpTestSuite or in its tests. A factory
// attached where there was none is kept: that is how the libraries register
// their classes, once per process.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ClassRegistry.h"

namespace suite_isolation_cpp {
namespace {

class RestoreClassFactories : public testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const testing::TestSuite&) override { saved_ = ClassRegistry::Global().GetFactories(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override {
        for (const auto& [tag, factory] : saved_) {
            const ClassTagEntry* entry = ClassRegistry::Global().Find(tag);
            if (factory && entry && entry->GetFactory() != factory) ClassRegistry::Global().AttachFactory(tag, factory);
        }
        saved_.clear();
    }

private:
    std::vector<std::pair<FourCC, ClassFactory>> saved_;
};

// Installed before main runs the tests; the listener list owns it.
[[maybe_unused]] const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RestoreClassFactories);
    return true;
}();

}  // namespace
}  // namespace suite_isolation_cpp
