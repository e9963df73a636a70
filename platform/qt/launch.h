#pragma once
// Starting other programs: detached, so they outlive the caller and never block it.
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` in `workingDir`, detached. False when it could not start.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir);

// The desktop's document opener ("xdg-open").
inline constexpr const char* kDocumentOpener = "xdg-open";

} // namespace platform
