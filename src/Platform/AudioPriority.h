#pragma once

namespace quavel {

// The real-time priority a thread that feeds a sound device runs at, when the
// process may ask for it (refused without the right: the thread keeps its
// ordinary priority). Threads it starts inherit it.
bool raiseToAudioPriority();

// Back to the ordinary priority the thread had before.
void dropAudioPriority();

}  // namespace quavel
