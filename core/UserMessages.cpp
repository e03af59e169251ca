/*
 * Passes each message to the installed sink, or to a built-in stderr sink while none is installed.
 * The current sink is one atomic pointer, swapped by SetUserMessageSink and read by
 * ShowUserMessage; null in it stands for the stderr sink.
 */
#include "core/UserMessages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

StderrMessageSink& DefaultSink() {
    static StderrMessageSink sink;
    return sink;
}

std::atomic<UserMessageSink*>& CurrentSink() {
    static std::atomic<UserMessageSink*> sink{nullptr};
    return sink;
}

const char* IconWord(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None: return "message";
        case MessageIcon::Error: return "error";
        case MessageIcon::Warning: return "warning";
        case MessageIcon::Information: return "note";
        case MessageIcon::Question: return "question";
    }
    return "message";
}

}  // namespace

MessageReply StderrMessageSink::Show(const UserMessage& message) {
    // One lock for all instances keeps messages from different threads from mixing.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (message.title.empty())
        std::fprintf(stderr, "pendula3d %s: %s\n", IconWord(message.icon), message.text.c_str());
    else
        std::fprintf(stderr, "pendula3d %s: %s: %s\n", IconWord(message.icon), message.title.c_str(),
                     message.text.c_str());
    std::fflush(stderr);
    if (message.buttons == MessageButtons::RetryCancel) return MessageReply::Cancel;
    return message.defaultReply;
}

UserMessageSink* SetUserMessageSink(UserMessageSink* sink) {
    // The result is never null, so a caller can hand it back later to restore the sink.
    UserMessageSink* previous = CurrentSink().exchange(sink);
    return previous ? previous : &DefaultSink();
}

MessageReply ShowUserMessage(const UserMessage& message) {
    // Read once, so the null test and the call see the same sink.
    UserMessageSink* sink = CurrentSink().load();
    return (sink ? *sink : DefaultSink()).Show(message);
}

MessageReply ShowUserMessage(const std::string& text, MessageIcon icon) {
    UserMessage message;
    message.text = text;
    message.icon = icon;
    return ShowUserMessage(message);
}
