// The one writer of scrivel-build's messages: it owns the "scrivel-build: "
// prefix, the path a source is shown by and the `file:line:` form. No other
// code formats a message.
#pragma once

#include <string>

// Where the user reached the content root: the DIR they gave (relative to
// the working folder), or the source folder a linked root leads to. Set once,
// before the first message about a source.
void message_set_shown_root(const std::string &root);
const std::string &message_shown_root();

// A path on one line of text: bytes that are not UTF-8 and the control
// characters a name may hold, escaped.
std::string printable(const std::string &path);

// A source (relative to the root) as the user opens it.
std::string shown_source(const std::string &relative);

// "scrivel-build: text" on the standard error, for what went wrong.
void say_error(const std::string &text);
// "scrivel-build: text" on the standard output, for what the build did.
void say(const std::string &text);
// A failed source in the summary: `path:line: text`, or `path: text` for line 0.
void say_failed_source(const std::string &relative, long line, const std::string &text);
// Bytes another program printed, passed on whole.
void pass_on(const std::string &bytes);
