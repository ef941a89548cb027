// QUILLO.LCK, the lock file a Quillomatic program holds in the data
// directory itself while it works there, beside the lock of its own
// computer, so that programs on other computers that share the directory
// over a network see it too.
//
// How it is held:
//   - on Windows by being there: a program that changes the directory
//     creates it anew, with no sharing, and is kept out when it is there;
//     programs that only read share one empty file and are kept out by one
//     with text in it. It is deleted when its last handle closes, which the
//     system does for a program that was killed, or the file server for a
//     computer that went away; one left by a computer that lost its power
//     keeps the folder until a person deletes it;
//   - on POSIX it carries a record lock on its first byte (write for a
//     program that changes the directory, read for one that only reads it),
//     which network file systems such as NFS pass between computers; the
//     last holder removes it before letting go, and a file left behind by a
//     killed program holds no lock and is simply taken.
// A program that cannot create it (a folder it may only read) holds its
// computer's lock alone.
//
// Its text, written by a program that changes the directory, is for a
// person who finds it, ASCII with CR LF line ends:
//   Quillomatic lock 1
//   held by process <decimal process id> on <computer name>
#pragma once

#include <string>

namespace quillo {

inline constexpr const char* kLockFileName = "QUILLO.LCK";

// The text of the lock file of a program on `computer` as process `process`.
std::string LockFileText(const std::string& computer, long process);

}  // namespace quillo
