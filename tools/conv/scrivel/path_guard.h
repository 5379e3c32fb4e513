#pragma once

namespace vantor {

// A file argument the pipeline may take: no ".." component, which would lead
// out of the source, cache and dependency trees, and no name ending in
// ".atomic", which is the name of a buffer file being written (converting "a"
// would take that output of "a.atomic" for a leftover buffer and delete it).
// Posts one message naming the argument when it is refused.
bool file_argument_allowed(const char *path);

// A content root whose ".." components stay inside the folder it hangs off:
// "a/../b" does, "../b" and "a/../../b" do not.
bool root_stays_inside(const char *root);

}  // namespace vantor
