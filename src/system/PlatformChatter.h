#pragma once

// Qt reports steps that are harmless for this program on standard error: a missing
// runtime folder, window hints the offscreen platform ignores, and, where a platform list
// with a fallback is in use, each display that could not be reached before the fallback.
// Operators took them for faults. This keeps exactly those lines away and lets every other
// message through. Call after the platform is chosen and before the application object
// exists, since the display is tried while it is made.
namespace PlatformChatter
{

void silence();

} // namespace PlatformChatter
