#pragma once
// The process's file-creation mask. What the shell and its web engine write for the user
// stays private to the user; programs the shell starts on the user's behalf get the
// user's own mask back.

#include <sys/types.h>

namespace corvane {

// From now on, files and folders that this process, and every process it starts, creates
// are private to the user (mask 077). The mask the process had before is kept as the
// user's mask.
void make_created_files_private();

// The mask in force. Reading it needs a moment with another mask in place; no other
// change of the mask through these functions can fall into that moment.
mode_t current_file_mask();

// The mask the user gave the shell: what files made for the user (downloads) are
// opened up to, and what programs started for the user take in their own process.
mode_t user_file_mask();

}  // namespace corvane
