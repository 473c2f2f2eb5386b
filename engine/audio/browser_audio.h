#pragma once
// The page's side of sound in the browser build. Browsers keep a page's audio suspended until
// the player touches, clicks or types; the game must neither wait for that nor fail before it.
namespace vantage::audio {

// Whether the page's audio clock runs (true when there is no audio context at all, so
// nothing is held back for a context that will never come).
bool BrowserAudioRunning();

// Resumes every audio context of the page from inside the first user gesture that browsers
// accept for it. Safe to call more than once.
void ResumeBrowserAudioOnFirstGesture();

}  // namespace vantage::audio
