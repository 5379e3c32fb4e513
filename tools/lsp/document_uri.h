#pragma once

#include <string>
#include <string_view>

namespace vantor {

// The path on disk that a "file:" URI names, with its %XX escapes decoded:
// "file:///a/b%20c.zox" is "/a/b c.zox", "file:///C:/a.zox" is "C:/a.zox".
// False for any other URI, a bad escape or a NUL byte.
bool file_path_of_uri(std::string_view uri, std::string &path);

// The "file:" URI of an absolute path: the reverse of file_path_of_uri.
std::string uri_of_file_path(std::string_view path);

}  // namespace vantor
