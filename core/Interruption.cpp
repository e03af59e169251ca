/*
 * Keeps one poll for the whole process and a count of stream scopes per thread; CheckStream throws
 * only when both call for it.
 */
#include "core/Interruption.h"

#include <atomic>

#include "core/CVException.h"

namespace interruption {
namespace {

std::atomic<Poll> g_poll{nullptr};
thread_local int t_streamScopes = 0;

}  // namespace

Poll SetPoll(Poll poll) { return g_poll.exchange(poll); }

bool Requested() {
    // Loaded once, so that a SetPoll in between cannot turn the tested pointer into a null call.
    const Poll poll = g_poll.load(std::memory_order_relaxed);
    return poll && poll();
}

StreamScope::StreamScope() { ++t_streamScopes; }

StreamScope::~StreamScope() { --t_streamScopes; }

void CheckStream() {
    if (t_streamScopes > 0 && Requested()) ThrowCVException(0);
}

}  // namespace interruption
