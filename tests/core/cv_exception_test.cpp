/*
 * Checks how a CVException code turns into user text. Codes that have a text yield a full request
 * message, codes without one fall back to a generic string, and code 0 reports nothing. Reports
 * are caught by a RecordingMessageSink installed for a scope, so the sink has to be in place
 * before ReportError runs. The throw helpers are tested by the code and extra value they put in
 * the exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/CVException.h"
#include "core/StringTable.h"

namespace cv_exception_test_cpp {
namespace {

namespace {

// Returns the first recorded text. The "<nothing>" marker keeps a report that sent no message
// apart from one that sent an empty text.
std::string Reported(int32_t code) {
    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);
    CVException(code, 0).ReportError();
    return sink.messages.empty() ? std::string("<nothing>") : sink.messages.front().text;
}

}  // namespace

TEST(CVException, ReasonTextsGoIntoTheRequestMessage) {
    EXPECT_EQ(Reported(1930), "Could not complete your request because the file is not the correct type.");
    EXPECT_EQ(Reported(1928), "Could not complete your request because the file contains errors.");
    EXPECT_EQ(Reported(1929), "Could not complete your request because the file version is new and cannot be read.");
    EXPECT_EQ(Reported(1932),
              "Could not complete your request because the STL file is not readable.  STL files must be binary.");
    EXPECT_EQ(Reported(1837), "Could not complete your request because you have clicked outside of the edit plane.");
}

TEST(CVException, CodeZeroIsSilent) {
    RecordingMessageSink sink;
    ScopedUserMessageSink scope(sink);
    CVException silent(0);
    EXPECT_EQ(silent.GetReportCode(), 0);
    EXPECT_EQ(silent.ReportError(), MessageReply::Ok);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(CVException, CodesWithoutTextReportTheGenericMessage) {
    for (int32_t code : {-108, -25016, 2}) {
        SCOPED_TRACE(code);
        std::string message = "untouched";
        // False means the code has no text of its own, and the caller's string must then stay as
        // it was.
        EXPECT_FALSE(CVException(code).GetErrorMessage(message));
        EXPECT_EQ(message, "untouched");
        std::string generic = LoadStringResource(strings::kNoErrorMessage).value_or("");
        // An empty resource would make the comparison below meaningless, so the test stops here
        // instead.
        ASSERT_FALSE(generic.empty());
        EXPECT_EQ(Reported(code), generic);
    }
}

TEST(CVException, MessageIntoABufferIsCutLikeLstrcpyn) {
    CVException e(1930);
    char buffer[11];
    unsigned helpId = 99;
    ASSERT_TRUE(e.GetErrorMessage(buffer, sizeof buffer, &helpId));
    // Ten characters plus the terminating NUL fill the 11 bytes, and a cut message still counts as
    // success.
    EXPECT_STREQ(buffer, "Could not ");
    char big[200];
    ASSERT_TRUE(e.GetErrorMessage(big, sizeof big));
    EXPECT_STREQ(big, "Could not complete your request because the file is not the correct type.");
    EXPECT_FALSE(CVException(-108).GetErrorMessage(big, sizeof big));
}

TEST(CVException, ThrowHelpers) {
    try {
        ThrowCVException(1928, 7);
        // FAIL returns from the test body, so a missing throw also skips the checks further down.
        FAIL() << "did not throw";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), 1928);
        EXPECT_EQ(e.GetReportCode(), 1928);
        EXPECT_EQ(e.GetExtra(), 7);
        EXPECT_STREQ(e.what(), "Could not complete your request because the file contains errors.");
    }

    int value = 0;
    const int* null = nullptr;
    EXPECT_NO_THROW(ThrowIfNull(&value));
    EXPECT_NO_THROW(ThrowIfNull(std::make_unique<int>(1)));
    try {
        ThrowIfNull(null);
        FAIL() << "did not throw";
    } catch (const CVException& e) {
        // A null pointer is reported as -108, one of the codes without a text of its own.
        EXPECT_EQ(e.GetCode(), -108);
        EXPECT_EQ(e.GetExtra(), 0);
    }
    EXPECT_THROW(ThrowIfNull(std::unique_ptr<int>()), CVException);

    EXPECT_NO_THROW(ThrowIfFalse(true));
    try {
        ThrowIfFalse(false);
        FAIL() << "did not throw";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), 2);
        EXPECT_EQ(e.GetExtra(), 0);
    }
}

}  // namespace
}  // namespace cv_exception_test_cpp
