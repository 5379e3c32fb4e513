// Whether the tool is still the one the last build ran. An older copy put in
// place with its times kept (cp -p) must count as a new tool, so times are
// compared for equality and, when they differ, the bytes decide.
#pragma once

#include <string>

// The tool's record (`signature digest`) and whether it equals `previous`;
// the bytes are hashed only when the signature changed. False when the tool
// cannot be read.
bool tool_record(const std::string &tool, const std::string &previous, std::string &record, bool &same);
