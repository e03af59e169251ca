#pragma once
// Work that can hold the user-interface thread for long (a run computed while
// its caller waits, reading or writing a document file) asks here, often,
// whether whoever drives the program wants it stopped: a script whose user
// pressed Ctrl+C, or whose own signal handler raised. The program installs no
// poll of its own, and then nothing is ever asked to stop.
//
// A poll is called on the user-interface thread only, as often as the work
// comes by (many times a millisecond); it keeps its own pace.

namespace interruption {

// True: stop what you are doing.
using Poll = bool (*)();

// Installs the poll (null: none); returns the one it replaces.
Poll SetPoll(Poll poll);

// Whether the work under way should stop; false without a poll.
bool Requested();

// While one lives on this thread, reading and writing object streams
// (CheckStream, once a record) stops with CVException code 0 (a refusal that
// says nothing more) when Requested. Only a document's own file is read or
// written under one: it can be abandoned part-way without a trace, while the
// streams of undo records and of the engine's world description cannot.
class StreamScope {
public:
    StreamScope();
    ~StreamScope();
    StreamScope(const StreamScope&) = delete;
    StreamScope& operator=(const StreamScope&) = delete;
};

// Called by the stream reader and writer once a record.
void CheckStream();

}  // namespace interruption
