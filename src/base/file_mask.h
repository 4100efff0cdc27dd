#pragma once
// The process's file-creation mask. What the shell and its web engine write for the user
// stays private to the user; programs the shell starts on the user's behalf get the
// user's own mask back.

#include <sys/types.h>

#include <functional>

namespace corvane {

// From now on, files and folders that this process, and every process it starts, creates
// are private to the user (mask 077). The mask the process had before is kept for
// `with_user_file_mask`.
void make_created_files_private();

// The mask in force. Reading it needs a moment with another mask in place; no other
// change of the mask through these functions can fall into that moment.
mode_t current_file_mask();

// The mask the user gave the shell: what files made for the user (downloads) are
// opened up to.
mode_t user_file_mask();

// Runs `start`, which starts a program for the user, with the mask the user gave the
// shell, so that what that program creates later is not made private by the shell.
void with_user_file_mask(const std::function<void()>& start);

}  // namespace corvane
