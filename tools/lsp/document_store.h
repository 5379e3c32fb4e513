#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tools/conv/scrivel/options.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// An open document as the client last described it.
struct document_t {
  text_format_t format = text_format_none;
  int64_t version = 0;
  std::string text;
  // The line starts of `text`.
  line_index_t lines;
  // Not 0: the text would be this many bytes, over the limit, and is not kept.
  uint64_t refused_bytes = 0;
  // A change could not be read: the text is not known until a whole one comes.
  bool unknown = false;
};

// One edit of a document: replace [start, end) with `text`, or the whole
// text when `whole` is set.
struct text_edit_t {
  bool whole = true;
  text_position_t start;
  text_position_t end;
  std::string_view text;
};

// The open documents, by URI, within a limit per document and one for all
// together, so that no client can make the server grow without bound.
class document_store_t {
 public:
  document_store_t(size_t max_document_bytes, size_t max_total_bytes)
      : max_document_bytes_(max_document_bytes), max_total_bytes_(max_total_bytes) {}

  // Opens (or opens again) `uri`; a text over a limit is refused, but the
  // document is open.
  document_t &open(const std::string &uri, text_format_t format, int64_t version, std::string_view text);
  // Null when `uri` is not open.
  document_t *find(const std::string &uri);
  // Applies one edit; an edit that would take the text over a limit leaves
  // the document refused until a whole text within the limits comes. An
  // edit within a refused or unknown document cannot be applied and is dropped.
  void edit(document_t &document, const text_edit_t &edit, position_encoding_t encoding);
  void close(const std::string &uri);
  // Drops the text of a document whose changes can no longer be followed.
  void forget(document_t &document);
  size_t count() const { return documents_.size(); }

  size_t max_document_bytes() const { return max_document_bytes_; }
  size_t max_total_bytes() const { return max_total_bytes_; }

 private:
  void set_text(document_t &document, std::string_view text);
  void set_refused(document_t &document, uint64_t bytes);
  size_t max_document_bytes_;
  size_t max_total_bytes_;
  size_t total_bytes_ = 0;
  std::map<std::string, document_t> documents_;
};

}  // namespace vantor
