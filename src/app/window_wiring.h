#pragma once

namespace quillora {

// Tells the window what the later modules show in it: the agent screen as the agent sheet, and
// whatever else is built by the time the window loads. Call before loading the window.
void wireWindow();

} // namespace quillora
