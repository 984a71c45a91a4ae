#pragma once

// Operators run the bridge as a service too. Where no display can be opened, it runs on
// the offscreen platform instead of aborting. Call before the application object exists.
namespace DisplayFallback
{

void useOffscreenWithoutDisplay();

// False on the offscreen platform, where nobody sees a window. Needs the application object.
bool hasDisplay();

} // namespace DisplayFallback
