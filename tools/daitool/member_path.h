// Where extract may write a member: the member path normalised and checked
// component by component, so that no member lands outside the output
// directory or on a name the system gives another meaning.
#ifndef DAITOOL_MEMBER_PATH_H_
#define DAITOOL_MEMBER_PATH_H_

#include <string>

namespace daitool {

// The member path as a relative path with '/' separators, "." and empty
// components dropped and ".." applied, in *relative. Returns an empty string
// when it is fine, else why it is refused. Refused everywhere: an absolute or
// UNC path, a ".." that climbs out, a drive ("C:" at the start of the
// normalised path) and a path that is empty once normalised. With
// windowsRules, also any ':' (drives and data streams), reserved device names
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or without an
// extension), components ending in a dot or a space, and the characters
// < > " | ? * and control bytes.
std::string CheckMemberPath(const std::string& member, bool windowsRules, std::string* relative);

// The rules of the system the tool runs on.
constexpr bool kWindowsRules =
#if defined(_WIN32)
    true;
#else
    false;
#endif

}  // namespace daitool

#endif  // DAITOOL_MEMBER_PATH_H_
