// scrivel-build DIR: a content folder anywhere, converted by a scrivel staged
// in a base directory of its own. As scrivel_add_content does, the tool is
// copied to OUT/bin/x/scrivel, which makes OUT its base directory, and
// OUT/<name of DIR> is a symbolic link to DIR: the sources are read where
// they are, and the outputs land in OUT/rsrc/<name>.
#pragma once

#include <string>

#include "tools/content_build/build/command_line.h"

// Stages the tool and links the folder; answers the staged tool and the root.
bool stage_content_folder(const std::string &folder, const command_t &command, std::string &tool, std::string &root);

// A TOOL ROOT whose root is no folder in the tool's base directory, said with
// that directory and the one command that converts the folder meant; true
// when they fit.
bool check_fit(const std::string &tool, const std::string &root, int argc, char **argv, const command_t &command);
