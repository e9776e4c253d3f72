#pragma once

namespace quillora {

// Tells the window what the later modules show in it (the agent screen as the agent sheet, the
// account's banner in the sidebar, the account's handler of opened URLs, and whatever else is
// built by the time the window loads) and installs the application delegate, which turns the
// hot keys on and off with the application's activation. Call once the application object
// exists and before the window loads.
void wireWindow();

} // namespace quillora
