#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/lsp/document_check.h"
#include "tools/lsp/document_store.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// The limits that keep one client from making the server grow without bound.
struct server_limits_t {
  // A document within its limit fits in a message with room for JSON's
  // escapes; a bigger message is read past, since parsing it would take
  // some four times its size.
  size_t max_message_bytes = size_t(48) << 20;
  size_t max_document_bytes = size_t(32) << 20;
  size_t max_total_bytes = size_t(256) << 20;
  size_t max_documents = 4096;
};

// The language server: answers each message of the client, checks every
// document as it changes and publishes the tool's messages about it.
class lsp_server_t {
 public:
  explicit lsp_server_t(const server_limits_t &limits);

  // Handles one message body. Answers false once the client is gone.
  bool handle(const std::string &body);
  // Tells the client, in its log, about a message that could not be read.
  bool log_unreadable(const std::string &text);
  // Tells the client about a message too big to read.
  bool refuse_message(uint64_t bytes);

  // Publishes the diagnostics of every document changed since the last
  // call. Called when no message is waiting, so that a burst of changes is
  // checked once, in its last text.
  bool publish_changed();

  bool exit_requested() const { return exit_requested_; }
  // 0 after shutdown and exit in that order, 1 otherwise.
  int exit_code() const { return shutdown_requested_ ? 0 : 1; }

 private:
  using json = nlohmann::json;
  bool dispatch(const json &message);
  bool request(const std::string &method, const json &id, const json &params);
  bool notification(const std::string &method, const json &params);
  bool initialize(const json &id, const json &params);
  bool did_open(const json &params);
  bool did_change(const json &params);
  bool did_close(const json &params);
  bool did_save(const json &params);
  void check_disk(const std::string &uri, const document_t &document);
  bool publish(const std::string &uri, const document_t &document);
  json diagnostics_of(const std::string &uri, const document_t &document) const;
  // The diagnostics of every unit and material file of the workspace that
  // is not open, read from disk as the build reads them.
  bool workspace_diagnostics(const json &id);
  // The open document a request names, or null after answering the request
  // with an error.
  const document_t *requested_document(const json &id, const json &params);
  // The byte offset of the request's "position" in the document; without a
  // valid one, false after answering the request with an error (`answered`
  // is that answer's result).
  bool requested_offset(const json &id, const json &params, const document_t &document, size_t &offset, bool &answered);
  bool hover(const json &id, const json &params);
  bool completion(const json &id, const json &params);
  bool links_request(const json &id, const json &params, bool definition);
  // The content root of a document: found from its path, or else the
  // client's workspace; empty when there is none.
  std::string root_of(const std::string &uri) const;
  json position_at(const document_t &document, size_t offset) const;
  bool semantic_tokens_request(const json &id, const json &params, bool range);
  bool send(const json &message);
  bool reply(const json &id, json result);
  // A reply whose result is already JSON text.
  bool reply_text(const json &id, const std::string &result);
  bool reply_error(const json &id, int code, const std::string &text);
  bool log(int type, const std::string &text);

  server_limits_t limits_;
  document_store_t documents_;
  std::set<std::string> changed_;
  // Per document, what the tool says of the bytes on disk and not of the
  // editor's text (a file the editor decoded from Latin-1): read at open and
  // at save, since those are the bytes the build reads.
  std::map<std::string, std::vector<check_message_t>> disk_messages_;
  position_encoding_t encoding_ = position_encoding_t::utf16;
  std::string workspace_root_;
  // The client expands snippets in completions.
  bool snippets_ = false;
  bool initialized_ = false;
  bool shutdown_requested_ = false;
  bool exit_requested_ = false;
};

}  // namespace vantor
