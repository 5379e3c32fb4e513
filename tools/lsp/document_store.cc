/*
 * Keeps each open document's text and line index, together with a running byte count of all kept
 * texts, so that open, edit and close can refuse a text that would pass the per-document or the
 * total limit. set_text, set_refused and close change total_bytes_, and each first subtracts the
 * document's old text size. A refused or forgotten document keeps its map entry but holds no text.
 * An incremental edit is applied only to a document whose text is known, and the line index is
 * patched in step with the string so both describe the same bytes.
 */
#include "tools/lsp/document_store.h"

namespace vantor {

void document_store_t::set_refused(document_t &document, uint64_t bytes) {
  // Subtracted before the text is freed, so total_bytes_ stays the sum of the texts actually kept.
  total_bytes_ -= document.text.size();
  // The memory goes back now, not when the string next grows.
  std::string().swap(document.text);
  document.lines.release();
  document.refused_bytes = bytes;
  document.unknown = false;
}

void document_store_t::set_text(document_t &document, std::string_view text) {
  // others is the bytes of every other document. The total check is written as a subtraction, so
  // text.size() + others is never formed. Example: limits 8 and 12, another document holding 8
  // bytes, a 5-byte text: 5 > 12 - 8 = 4, so it is refused.
  size_t others = total_bytes_ - document.text.size();
  if (text.size() > max_document_bytes_ || text.size() > max_total_bytes_ - others) {
    set_refused(document, text.size());
    return;
  }
  document.text.assign(text);
  // A buffer reused from a much larger text is given back. For example, 10 bytes left in a 1 MB
  // capacity passes 2 * 10 + 4096 and shrinks.
  if (document.text.capacity() > 2 * document.text.size() + 4096) document.text.shrink_to_fit();
  document.lines.reset(document.text);
  document.refused_bytes = 0;
  document.unknown = false;
  total_bytes_ = others + document.text.size();
}

document_t &document_store_t::open(const std::string &uri, text_format_t format, int64_t version,
                                   std::string_view text) {
  // operator[] creates the entry for a new uri or reuses the old one on a reopen; set_text then
  // takes the old text's bytes out of the total.
  document_t &document = documents_[uri];
  document.format = format;
  document.version = version;
  set_text(document, text);
  return document;
}

document_t *document_store_t::find(const std::string &uri) {
  auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

void document_store_t::edit(document_t &document, const text_edit_t &edit, position_encoding_t encoding) {
  if (edit.whole) {
    set_text(document, edit.text);
    return;
  }
  // The edit's positions refer to text that is not kept, so it cannot be applied.
  if (document.refused_bytes != 0 || document.unknown) return;
  size_t start = document.lines.byte_offset(document.text, edit.start, encoding);
  size_t end = document.lines.byte_offset(document.text, edit.end, encoding);
  if (end < start) std::swap(start, end);
  // The new size is computed before anything changes. Example: a 5-byte text with 0 bytes replaced
  // by 8 gives 13, which is over a per-document limit of 8.
  uint64_t size = uint64_t(document.text.size()) - (end - start) + edit.text.size();
  size_t others = total_bytes_ - document.text.size();
  if (size > max_document_bytes_ || size > max_total_bytes_ - others) {
    set_refused(document, size);
    return;
  }
  document.text.replace(start, end - start, edit.text);
  // The index is patched with the same pre-edit byte range that was replaced in the string, so it
  // matches the new text without a rescan.
  document.lines.replace(start, end, edit.text);
  total_bytes_ = others + document.text.size();
}

void document_store_t::forget(document_t &document) {
  // set_refused clears unknown, so unknown must be set after it.
  set_refused(document, 0);
  document.unknown = true;
}

void document_store_t::close(const std::string &uri) {
  auto found = documents_.find(uri);
  if (found == documents_.end()) return;
  // A refused or forgotten document holds no text, so it subtracts 0.
  total_bytes_ -= found->second.text.size();
  documents_.erase(found);
}

}  // namespace vantor
