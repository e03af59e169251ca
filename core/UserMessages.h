#pragma once
// The one way core code shows a message to the user. The installed sink
// decides how: stderr by default, a dialog in the application, a recorder in
// tests. Messages are shown on the user-interface thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// None: a plain box with no symbol.
enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageReply { Ok, Cancel, Yes, No, Retry };

struct UserMessage {
    std::string text;
    // The box's title; empty gives the program's name.
    std::string title;
    MessageIcon icon = MessageIcon::Error;
    MessageButtons buttons = MessageButtons::Ok;
    // The answer when nobody can be asked (the stderr sink gives it back).
    MessageReply defaultReply = MessageReply::Ok;
    // The button Enter presses in a shown box; unset, the first button of the
    // set (OK, Yes or Retry). It is not the answer given when nobody can be
    // asked: a box that keeps the frames when unattended still offers Yes first.
    std::optional<MessageReply> defaultButton;
    uint32_t helpId = 0;
};

class UserMessageSink {
public:
    virtual ~UserMessageSink() = default;
    virtual MessageReply Show(const UserMessage& message) = 0;
};

// Writes each message to stderr and answers with its default reply; a
// Retry / Cancel question is always cancelled, as nobody can fix the cause
// of a retry.
class StderrMessageSink : public UserMessageSink {
public:
    MessageReply Show(const UserMessage& message) override;
};

// Keeps every message and answers with a scripted reply (or the default).
class RecordingMessageSink : public UserMessageSink {
public:
    MessageReply Show(const UserMessage& message) override {
        messages.push_back(message);
        return replyOverride ? *replyOverride : message.defaultReply;
    }
    std::vector<UserMessage> messages;
    const MessageReply* replyOverride = nullptr;
};

// Shows a message through the current sink.
MessageReply ShowUserMessage(const UserMessage& message);
MessageReply ShowUserMessage(const std::string& text, MessageIcon icon = MessageIcon::Error);

// Installs a sink (null restores the stderr sink) and returns the previous
// one. The sink is not owned and must outlive its installation.
UserMessageSink* SetUserMessageSink(UserMessageSink* sink);

// Installs a sink for one scope, restoring the previous one on exit.
class ScopedUserMessageSink {
public:
    explicit ScopedUserMessageSink(UserMessageSink& sink) : previous_(SetUserMessageSink(&sink)) {}
    ~ScopedUserMessageSink() { SetUserMessageSink(previous_); }
    ScopedUserMessageSink(const ScopedUserMessageSink&) = delete;
    ScopedUserMessageSink& operator=(const ScopedUserMessageSink&) = delete;

private:
    UserMessageSink* previous_;
};
