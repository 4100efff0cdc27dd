#pragma once
// Naming threads, so that debuggers, crash reports and process listings show what each is.

#include <cstddef>
#include <string_view>

namespace corvane {

// The longest name every system keeps whole (Linux keeps 15 bytes).
inline constexpr std::size_t kMaxThreadNameLength = 15;

// Names the calling thread; a longer name is cut to kMaxThreadNameLength bytes. A thread
// can only name itself on macOS, so this is called from inside the thread.
void name_this_thread(std::string_view name);

}  // namespace corvane
