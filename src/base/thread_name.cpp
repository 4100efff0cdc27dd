/*
 * Copies the name, cut to the limit, into a terminated string, as pthread_setname_np takes a C
 * string.
 */
#include "base/thread_name.h"

#include <pthread.h>

#include <string>

namespace corvane {

void name_this_thread(std::string_view name) {
  const std::string text(name.substr(0, kMaxThreadNameLength));
#if defined(__APPLE__)
  pthread_setname_np(text.c_str());
#else
  pthread_setname_np(pthread_self(), text.c_str());
#endif
}

}  // namespace corvane
