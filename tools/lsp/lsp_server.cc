/*
 * Runs a language server over JSON-RPC. handle parses one message body under a depth and value
 * budget, dispatch splits it into a request or a notification, and each method reads its
 * parameters through the member helpers, which return null or false on a wrong shape instead of
 * throwing. Notifications keep the document store current and add the uri to changed_;
 * publish_changed later sends diagnostics for each changed document. A save also checks the file
 * on disk and keeps, in disk_messages_, only the messages the editor's text does not produce.
 * Requests must come after initialize and before shutdown, and every answer goes out through
 * write_message, whose result each method returns.
 */
#include "tools/lsp/lsp_server.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "tools/lsp/content_root.h"
#include "tools/lsp/document_actions.h"
#include "tools/lsp/document_check.h"
#include "tools/lsp/document_completion.h"
#include "tools/lsp/document_hover.h"
#include "tools/lsp/document_links.h"
#include "tools/lsp/document_outline.h"
#include "tools/lsp/document_uri.h"
#include "tools/lsp/message_framing.h"
#include "tools/lsp/semantic_tokens.h"

namespace vantor {

namespace {

using json = nlohmann::json;

// JSON-RPC and LSP error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int internal_error = -32603;
constexpr int server_not_initialized = -32002;

// window/logMessage types.
constexpr int log_error = 1;
constexpr int log_info = 3;

// No message of the protocol nests deeper or holds more values than this; a
// message that does is refused unread, since a tree of its values would take
// some forty times its size (a 20 MB nest of brackets took 750 MiB).
constexpr int max_json_depth = 64;
// Opening an object or array counts as a value, as does each scalar, so "[[1]]" counts three.
constexpr size_t max_json_values = 100000;

// The most files of a content root that one workspace check reads.
constexpr size_t max_workspace_files = 20000;

// Declared ahead because uri_of, just below, uses it.
const json *member(const json &object, const char *name);

// The uri of a request about a document, which requested_document found.
std::string uri_of(const json &params) {
  const json *item = member(params, "textDocument");
  const json *uri = item != nullptr ? member(*item, "uri") : nullptr;
  // An empty string when the request has no string uri.
  return uri != nullptr && uri->is_string() ? uri->get<std::string>() : std::string();
}

const json *member(const json &object, const char *name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

bool string_member(const json &object, const char *name, std::string &out) {
  const json *value = member(object, name);
  if (value == nullptr || !value->is_string()) return false;
  out = value->get_ref<const std::string &>();
  return true;
}

const std::string *string_ref(const json &object, const char *name) {
  const json *value = member(object, name);
  // The pointer refers into the parsed message and is valid only while that message lives.
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string &>() : nullptr;
}

bool integer_member(const json &object, const char *name, int64_t &out) {
  const json *value = member(object, name);
  // A number written with a fraction or exponent, such as 1.0, is not an integer and is refused.
  if (value == nullptr || !value->is_number_integer()) return false;
  out = value->get<int64_t>();
  return true;
}

bool position_member(const json &object, const char *name, text_position_t &out) {
  const json *value = member(object, name);
  int64_t line, character;
  if (value == nullptr || !integer_member(*value, "line", line) || !integer_member(*value, "character", character) ||
      line < 0 || character < 0)
    return false;
  out.line = line > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(line);
  out.character = character > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(character);
  return true;
}

// A valid id is a number or a string; anything else cannot be answered.
bool valid_id(const json &id) { return id.is_number_integer() || id.is_string(); }

int severity_of(message_level_t level) {
  // Error and every level above it map to 1, warning maps to 2, and anything else maps to 3.
  if (level >= msg_level_error) return 1;
  if (level == msg_level_warning) return 2;
  return 3;
}

json diagnostic(uint32_t line, uint32_t start, uint32_t end, int severity, const std::string &message) {
  // Both ends of the range lie on the same line.
  json range = {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
  return {{"range", std::move(range)}, {"severity", severity}, {"source", "scrivel"}, {"message", message}};
}

// Whole MiB, rounded down: 3145728 bytes gives "3 MiB", and 1.5 MiB prints as "1 MiB".
std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

lsp_server_t::lsp_server_t(const server_limits_t &limits)
    : limits_(limits), documents_(limits.max_document_bytes, limits.max_total_bytes) {}

bool lsp_server_t::handle(const std::string &body) {
  // The JSON library throws; nothing of it gets past this point.
  try {
    size_t values = 0;
    bool too_big = false;
    // A false return keeps the value out of the tree being built; too_big records that the budget
    // was passed.
    json::parser_callback_t budget = [&](int depth, json::parse_event_t event, json &) {
      if (event == json::parse_event_t::value || event == json::parse_event_t::object_start ||
          event == json::parse_event_t::array_start)
        ++values;
      if (depth <= max_json_depth && values <= max_json_values) return true;
      too_big = true;
      return false;
    };
    // With false as the third argument, bad JSON gives a discarded value instead of an exception.
    json message = json::parse(body, budget, false);
    // Checked before is_discarded, so a message the budget dropped is reported as too big rather
    // than as not JSON.
    if (too_big)
      return reply_error(nullptr, invalid_request,
                         "The message nests deeper than " + std::to_string(max_json_depth) + " or holds more than " +
                             std::to_string(max_json_values) + " values.");
    if (message.is_discarded()) return reply_error(nullptr, parse_error, "The message is not JSON.");
    return dispatch(message);
  } catch (const std::bad_alloc &) {
    return reply_error(nullptr, internal_error, "Out of memory while handling a message.");
  } catch (const std::exception &failure) {
    // A fault of ours, caught so that one message cannot end the server.
    return reply_error(nullptr, internal_error, std::string("The message could not be handled: ") + failure.what());
  }
}

// Sent as an error with a null id, since no request can be matched to unreadable bytes.
bool lsp_server_t::log_unreadable(const std::string &text) { return reply_error(nullptr, parse_error, text); }

bool lsp_server_t::refuse_message(uint64_t bytes) {
  return log(log_error, "scrivel-lsp: a message of " + std::to_string(bytes) + " bytes is over the limit of " +
                            mib(limits_.max_message_bytes) + " and was skipped.");
}

bool lsp_server_t::dispatch(const json &message) {
  if (!message.is_object()) return reply_error(nullptr, invalid_request, "A message must be a JSON object.");
  const json *id = member(message, "id");
  const json *method = member(message, "method");
  if (method == nullptr) {
    // A response to a request of ours: the server sends none, so none is awaited.
    if (id != nullptr && (member(message, "result") != nullptr || member(message, "error") != nullptr)) return true;
    // The id is echoed only if it is one that can be answered.
    return reply_error(id != nullptr && valid_id(*id) ? *id : json(nullptr), invalid_request,
                       "A message must have a method.");
  }
  if (!method->is_string())
    return reply_error(id != nullptr ? *id : json(nullptr), invalid_request, "The method must be a string.");
  const json *params = member(message, "params");
  json none = json::object();
  // Missing params read as an empty object, so every handler sees an object.
  const json &arguments = params != nullptr ? *params : none;
  const std::string &name = method->get_ref<const std::string &>();
  // No id means a notification, which gets no reply.
  if (id == nullptr) return notification(name, arguments);
  if (!valid_id(*id)) return reply_error(nullptr, invalid_request, "The id must be a number or a string.");
  return request(name, *id, arguments);
}

bool lsp_server_t::request(const std::string &method, const json &id, const json &params) {
  if (method == "initialize") return initialize(id, params);
  // Every request but initialize is refused until initialize comes. After shutdown, every request
  // is refused, including another shutdown.
  if (!initialized_) return reply_error(id, server_not_initialized, "The server is not initialized.");
  if (shutdown_requested_) return reply_error(id, invalid_request, "The server is shutting down.");
  if (method == "shutdown") {
    shutdown_requested_ = true;
    return reply(id, nullptr);
  }
  if (method == "textDocument/documentSymbol" || method == "textDocument/foldingRange") {
    const document_t *document = requested_document(id, params);
    // requested_document has already answered with an error.
    if (document == nullptr) return true;
    if (method == "textDocument/foldingRange")
      return reply(id, folding_ranges(document->format, document->text, document->lines));
    return reply(id, document_symbols(document->format, uri_of(params), document->text, document->lines, encoding_));
  }
  if (method == "textDocument/hover") return hover(id, params);
  if (method == "textDocument/completion") return completion(id, params);
  if (method == "workspace/diagnostic") return workspace_diagnostics(id);
  if (method == "textDocument/diagnostic") {
    const document_t *document = requested_document(id, params);
    if (document == nullptr) return true;
    return reply(id, {{"kind", "full"}, {"items", diagnostics_of(uri_of(params), *document)}});
  }
  if (method == "textDocument/codeAction") {
    const document_t *document = requested_document(id, params);
    if (document == nullptr) return true;
    const json *span = member(params, "range");
    text_position_t start, end;
    if (span == nullptr || !position_member(*span, "start", start) || !position_member(*span, "end", end))
      return reply_error(id, invalid_params, "The request has no valid range.");
    // Only the lines of the range reach code_actions; the characters are not passed.
    return reply(id, code_actions(document->format, uri_of(params), document->text, document->lines, encoding_,
                                  start.line, end.line));
  }
  if (method == "textDocument/documentLink") return links_request(id, params, false);
  if (method == "textDocument/definition") return links_request(id, params, true);
  if (method == "textDocument/semanticTokens/full") return semantic_tokens_request(id, params, false);
  if (method == "textDocument/semanticTokens/range") return semantic_tokens_request(id, params, true);
  return reply_error(id, method_not_found, "Unknown method: " + method);
}

bool lsp_server_t::notification(const std::string &method, const json &params) {
  // exit is honoured at any time, even before initialize.
  if (method == "exit") {
    exit_requested_ = true;
    return true;
  }
  // Before initialize, notifications are dropped, as the protocol says.
  if (!initialized_ || shutdown_requested_) return true;
  if (method == "initialized") return true;
  if (method == "textDocument/didOpen") return did_open(params);
  if (method == "textDocument/didChange") return did_change(params);
  if (method == "textDocument/didClose") return did_close(params);
  if (method == "textDocument/didSave") return did_save(params);
  // "$/" notifications may be ignored by any server.
  if (method.rfind("$/", 0) == 0) return true;
  return log(log_info, "scrivel-lsp: unknown notification " + method + " ignored.");
}

bool lsp_server_t::initialize(const json &id, const json &params) {
  // A second initialize is refused; initialized_ is set before the params are read.
  if (initialized_) return reply_error(id, invalid_request, "The server is already initialized.");
  initialized_ = true;
  // Bytes are cheaper to count than UTF-16 units, so they win when offered.
  const json *general = member(params, "capabilities");
  const json *encodings = general != nullptr ? member(*general, "general") : nullptr;
  encodings = encodings != nullptr ? member(*encodings, "positionEncodings") : nullptr;
  // utf-8 is chosen if any entry of the offered list is "utf-8"; otherwise the encoding is left as
  // it was, and the reply says utf-16.
  if (encodings != nullptr && encodings->is_array())
    for (const json &encoding : *encodings)
      if (encoding == "utf-8") encoding_ = position_encoding_t::utf8;
  const json *text_document = general != nullptr ? member(*general, "textDocument") : nullptr;
  const json *completion = text_document != nullptr ? member(*text_document, "completion") : nullptr;
  const json *item = completion != nullptr ? member(*completion, "completionItem") : nullptr;
  const json *snippet_support = item != nullptr ? member(*item, "snippetSupport") : nullptr;
  // Snippets are used only if snippetSupport is exactly true.
  snippets_ = snippet_support != nullptr && *snippet_support == true;
  // The workspace is the content root when nothing closer to a file is.
  std::string root_uri;
  const json *folders = member(params, "workspaceFolders");
  // The first workspace folder is preferred, then rootUri. A uri that is not a file: uri leaves
  // the root empty.
  if (folders != nullptr && folders->is_array() && !folders->empty()) string_member((*folders)[0], "uri", root_uri);
  if (root_uri.empty()) string_member(params, "rootUri", root_uri);
  if (!file_path_of_uri(root_uri, workspace_root_)) workspace_root_.clear();
  while (workspace_root_.size() > 1 && workspace_root_.back() == '/') workspace_root_.pop_back();
  json capabilities = {
      {"positionEncoding", encoding_ == position_encoding_t::utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", true}}}}},
      {"documentSymbolProvider", true},
      {"hoverProvider", true},
      {"diagnosticProvider", {{"interFileDependencies", false}, {"workspaceDiagnostics", true}}},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
      {"completionProvider", {{"triggerCharacters", {"\"", "/"}}}},
      {"documentLinkProvider", {{"resolveProvider", false}}},
      {"definitionProvider", true},
      {"foldingRangeProvider", true},
      {"semanticTokensProvider",
       {{"legend", {{"tokenTypes", semantic_token_types}, {"tokenModifiers", json::array()}}},
        {"full", true},
        {"range", true}}},
  };
  return reply(
      id, {{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", "scrivel-lsp"}, {"version", "1"}}}});
}

bool lsp_server_t::did_open(const json &params) {
  const json *item = member(params, "textDocument");
  std::string uri, language;
  int64_t version = 0;
  const std::string *text = item != nullptr ? string_ref(*item, "text") : nullptr;
  if (item == nullptr || !string_member(*item, "uri", uri) || text == nullptr)
    return log(log_error, "scrivel-lsp: textDocument/didOpen without a uri and a text ignored.");
  string_member(*item, "languageId", language);
  integer_member(*item, "version", version);
  // The count limit applies only to a new uri; reopening an open one is allowed even at the limit.
  if (documents_.find(uri) == nullptr && documents_.count() >= limits_.max_documents)
    return log(log_error, "scrivel-lsp: " + uri + " is not checked: " + std::to_string(limits_.max_documents) +
                              " documents are open already.");
  check_disk(uri, documents_.open(uri, format_of_document(uri, language), version, *text));
  // publish_changed will send this document's diagnostics.
  changed_.insert(uri);
  return true;
}

bool lsp_server_t::did_change(const json &params) {
  const json *item = member(params, "textDocument");
  const json *changes = member(params, "contentChanges");
  std::string uri;
  if (item == nullptr || !string_member(*item, "uri", uri) || changes == nullptr || !changes->is_array())
    return log(log_error, "scrivel-lsp: textDocument/didChange without a uri and changes ignored.");
  document_t *document = documents_.find(uri);
  if (document == nullptr) return log(log_error, "scrivel-lsp: a change of " + uri + ", which is not open, ignored.");
  // Changes apply in order, each to the text the previous one left.
  for (const json &change : *changes) {
    text_edit_t edit;
    const std::string *text = string_ref(change, "text");
    const json *range = member(change, "range");
    edit.whole = range == nullptr;
    // A change without text, or with a range that is not valid, forgets the text and stops. The
    // remaining changes and the version in this notification are not applied.
    if (text == nullptr || (range != nullptr && (!position_member(*range, "start", edit.start) ||
                                                 !position_member(*range, "end", edit.end)))) {
      // The text can no longer be known until a whole one comes.
      documents_.forget(*document);
      changed_.insert(uri);
      return log(log_error, "scrivel-lsp: a change of " + uri + " without a text or a valid range.");
    }
    edit.text = *text;
    documents_.edit(*document, edit, encoding_);
  }
  // The version is taken only after every change is applied; an absent version keeps the old one.
  integer_member(*item, "version", document->version);
  changed_.insert(uri);
  return true;
}

bool lsp_server_t::did_close(const json &params) {
  const json *item = member(params, "textDocument");
  std::string uri;
  if (item == nullptr || !string_member(*item, "uri", uri))
    return log(log_error, "scrivel-lsp: textDocument/didClose without a uri ignored.");
  documents_.close(uri);
  // Dropped from changed_ so no diagnostics are sent for a closed document, and an empty list is
  // published to clear the editor's view.
  changed_.erase(uri);
  disk_messages_.erase(uri);
  return send({{"jsonrpc", "2.0"},
               {"method", "textDocument/publishDiagnostics"},
               {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

bool lsp_server_t::did_save(const json &params) {
  const json *item = member(params, "textDocument");
  std::string uri;
  if (item == nullptr || !string_member(*item, "uri", uri))
    return log(log_error, "scrivel-lsp: textDocument/didSave without a uri ignored.");
  document_t *document = documents_.find(uri);
  // A save of a document that is not open is ignored without a log.
  if (document == nullptr) return true;
  const std::string *text = string_ref(params, "text");
  // The saved text replaces the whole text, which also brings back a forgotten or refused document
  // if it fits.
  if (text != nullptr) documents_.edit(*document, {true, {}, {}, *text}, encoding_);
  check_disk(uri, *document);
  changed_.insert(uri);
  return true;
}

void lsp_server_t::check_disk(const std::string &uri, const document_t &document) {
  // Erased first, so old disk messages do not outlive a check that is skipped.
  disk_messages_.erase(uri);
  std::string path;
  std::vector<check_message_t> found;
  // No disk check runs for a document without a format, with unknown or refused text, with a
  // non-file uri, or when check_disk_file fails.
  if (document.format == text_format_none || document.unknown || document.refused_bytes != 0 ||
      !file_path_of_uri(uri, path) || !check_disk_file(document.format, uri, path, limits_.max_document_bytes, found))
    return;
  std::vector<check_message_t> of_text = check_document(document.format, uri, document.text);
  std::vector<check_message_t> only_on_disk;
  for (check_message_t &message : found) {
    bool same = false;
    for (const check_message_t &other : of_text)
      same = same || (other.line == message.line && other.text == message.text);
    if (!same) only_on_disk.push_back(std::move(message));
  }
  if (!only_on_disk.empty()) disk_messages_[uri] = std::move(only_on_disk);
}

// On failure it sends the error reply itself, so callers only return.
const document_t *lsp_server_t::requested_document(const json &id, const json &params) {
  const json *item = member(params, "textDocument");
  std::string uri;
  if (item == nullptr || !string_member(*item, "uri", uri)) {
    reply_error(id, invalid_params, "The request names no textDocument.uri.");
    return nullptr;
  }
  const document_t *document = documents_.find(uri);
  if (document == nullptr) reply_error(id, invalid_params, uri + " is not open.");
  return document;
}

bool lsp_server_t::requested_offset(const json &id, const json &params, const document_t &document, size_t &offset,
                                    bool &answered) {
  text_position_t position;
  if (!position_member(params, "position", position)) {
    // answered carries that reply's result out, for the caller to return.
    answered = reply_error(id, invalid_params, "The request has no valid position.");
    return false;
  }
  offset = document.lines.byte_offset(document.text, position, encoding_);
  return true;
}

std::string lsp_server_t::root_of(const std::string &uri) const {
  std::string path;
  if (!file_path_of_uri(uri, path)) return workspace_root_;
  // The content root found from the path wins; the workspace root is used when there is none.
  std::string root = content_root_of(path);
  return root.empty() ? workspace_root_ : root;
}

json lsp_server_t::position_at(const document_t &document, size_t offset) const {
  text_position_t position = document.lines.position_of(document.text, offset, encoding_);
  return {{"line", position.line}, {"character", position.character}};
}

bool lsp_server_t::links_request(const json &id, const json &params, bool definition) {
  const document_t *document = requested_document(id, params);
  if (document == nullptr) return true;
  size_t offset = 0;
  bool answered = true;
  // Only definition needs a position; document links list the whole document.
  if (definition && !requested_offset(id, params, *document, offset, answered)) return answered;
  json found = json::array();
  for (const path_link_t &link : path_links(document->format, document->text, root_of(uri_of(params)))) {
    // Links whose target is missing are neither listed nor followed.
    if (!link.exists) continue;
    json range = {{"start", position_at(*document, link.offset)},
                  {"end", position_at(*document, size_t(link.offset) + link.length)}};
    if (!definition) {
      found.push_back({{"range", std::move(range)}, {"target", uri_of_file_path(link.target)}});
    } else if (offset >= link.offset && offset <= size_t(link.offset) + link.length) {
      // A definition points at the very start of the target file.
      json start = {{"line", 0}, {"character", 0}};
      return reply(id, {{"uri", uri_of_file_path(link.target)}, {"range", {{"start", start}, {"end", start}}}});
    }
  }
  // A definition with no link under the cursor answers null.
  return reply(id, definition ? json(nullptr) : std::move(found));
}

bool lsp_server_t::completion(const json &id, const json &params) {
  const document_t *document = requested_document(id, params);
  if (document == nullptr) return true;
  size_t offset = 0;
  bool answered = true;
  if (!requested_offset(id, params, *document, offset, answered)) return answered;
  return reply(id, completion_items(document->format, document->text, offset, document->lines, encoding_,
                                    root_of(uri_of(params)), snippets_));
}

bool lsp_server_t::hover(const json &id, const json &params) {
  const document_t *document = requested_document(id, params);
  if (document == nullptr) return true;
  size_t offset = 0;
  bool answered = true;
  if (!requested_offset(id, params, *document, offset, answered)) return answered;
  scanned_piece_t piece{};
  std::string text = hover_text(document->format, document->text, offset, piece);
  // An empty hover text answers null.
  if (text.empty()) return reply(id, nullptr);
  // Converts a byte offset to a position: the line's start byte is found in UTF-8 bytes, then the
  // offset within the line is counted in the client's encoding.
  auto place = [&](size_t at) {
    uint32_t line = document->lines.line_of(at);
    size_t start = document->lines.byte_offset(document->text, {line, 0}, position_encoding_t::utf8);
    return json{{"line", line},
                {"character", document->lines.character_of(document->text, line, at - start, encoding_)}};
  };
  return reply(id, {{"contents", {{"kind", "markdown"}, {"value", text}}},
                    {"range", {{"start", place(piece.offset)}, {"end", place(size_t(piece.offset) + piece.length)}}}});
}

bool lsp_server_t::semantic_tokens_request(const json &id, const json &params, bool range) {
  const document_t *document = requested_document(id, params);
  if (document == nullptr) return true;
  // A full request covers every line, up to line UINT32_MAX.
  text_position_t start{0, 0}, end{UINT32_MAX, 0};
  const json *span = member(params, "range");
  if (range && (span == nullptr || !position_member(*span, "start", start) || !position_member(*span, "end", end)))
    return reply_error(id, invalid_params, "The request has no valid range.");
  std::vector<uint32_t> data = semantic_tokens(document->format, document->text, encoding_, start.line, end.line);
  // Five numbers a token, many thousands of tokens: written straight as
  // text, not built as a tree of values first.
  constexpr std::string_view head = "{\"data\":[", tail = "]}";
  // 11 characters a number: at most 10 digits for a uint32 (4294967295) plus one comma, so the
  // buffer cannot be outrun.
  std::string result(head.size() + data.size() * 11 + tail.size(), '\0');
  char *out = result.data();
  out = std::copy(head.begin(), head.end(), out);
  for (size_t at = 0; at < data.size(); ++at) {
    if (at != 0) *out++ = ',';
    out = std::to_chars(out, out + 10, data[at]).ptr;
  }
  out = std::copy(tail.begin(), tail.end(), out);
  // Trimmed to what was actually written.
  result.resize(size_t(out - result.data()));
  return reply_text(id, result);
}

bool lsp_server_t::publish_changed() {
  while (!changed_.empty()) {
    // Each uri is taken out before it is published. On a failed send the loop stops, and the uris
    // not yet taken stay queued.
    std::string uri = std::move(changed_.extract(changed_.begin()).value());
    const document_t *document = documents_.find(uri);
    if (document != nullptr && !publish(uri, *document)) return false;
  }
  return true;
}

bool lsp_server_t::publish(const std::string &uri, const document_t &document) {
  json params = {{"uri", uri}, {"version", document.version}, {"diagnostics", diagnostics_of(uri, document)}};
  return send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", std::move(params)}});
}

json lsp_server_t::diagnostics_of(const std::string &uri, const document_t &document) const {
  json diagnostics = json::array();
  if (document.unknown) {
    // Unknown text is reported before refused size, and either one replaces the check.
    diagnostics.push_back(diagnostic(0, 0, 0, 2,
                                     "scrivel-lsp: not checked: a change could not be read; save the file or "
                                     "open it again."));
  } else if (document.refused_bytes != 0) {
    diagnostics.push_back(diagnostic(0, 0, 0, 2,
                                     "scrivel-lsp: not checked as you type: " + std::to_string(document.refused_bytes) +
                                         " bytes, over the limit of " + mib(limits_.max_document_bytes) + " (or of " +
                                         mib(limits_.max_total_bytes) +
                                         " for all open files); the build still checks it."));
  } else if (document.format != text_format_none) {
    const line_index_t &lines = document.lines;
    uint32_t last_line = lines.line_count() - 1;
    std::vector<check_message_t> messages = check_document(document.format, uri, document.text);
    auto on_disk = disk_messages_.find(uri);
    if (on_disk != disk_messages_.end())
      messages.insert(messages.end(), on_disk->second.begin(), on_disk->second.end());
    for (const check_message_t &message : messages) {
      // The tool counts lines from 1; a line past the end (the end of the
      // input) is shown on the last one.
      uint32_t line = message.line == 0 ? 0 : message.line - 1;
      if (line > last_line) line = last_line;
      // The token the scanner stood on, or else the whole line.
      uint32_t start = 0, end = lines.line_length(document.text, line, encoding_);
      // Columns are used only when the line was not clamped. first_column counts from 1 and
      // last_column is used as the end, so columns 3 to 5 give bytes 2 to 5, three bytes.
      if (message.first_column != 0 && line + 1 == message.line) {
        start = lines.character_of(document.text, line, message.first_column - 1, encoding_);
        end = lines.character_of(document.text, line, message.last_column, encoding_);
        // An empty or reversed span falls back to the whole line.
        if (end <= start) start = 0, end = lines.line_length(document.text, line, encoding_);
      }
      diagnostics.push_back(diagnostic(line, start, end, severity_of(message.level), message.text));
    }
    // The tool checks an include's form only; the build would miss the file.
    // A text without a directive is not scanned again for one.
    bool includes = document.format == text_format_zox && document.text.find("@include") != std::string::npos;
    for (const path_link_t &link :
         includes ? path_links(document.format, document.text, root_of(uri)) : std::vector<path_link_t>()) {
      // Only include links whose file is missing are reported.
      if (!link.include || link.exists) continue;
      json start = position_at(document, link.offset), end = position_at(document, size_t(link.offset) + link.length);
      diagnostics.push_back({{"range", {{"start", std::move(start)}, {"end", std::move(end)}}},
                             {"severity", 2},
                             {"source", "scrivel-lsp"},
                             {"message", "No file " + link.target + " in the content root."}});
    }
  }
  return diagnostics;
}

bool lsp_server_t::workspace_diagnostics(const json &id) {
  json reports = json::array();
  for (const char *extension : {".zox", ".mat"}) {
    // The limit applies to each extension's listing, not to both together.
    for (const std::string &path : files_below(workspace_root_, extension, max_workspace_files)) {
      std::string file_path = workspace_root_ + "/" + path;
      std::string uri = uri_of_file_path(file_path);
      // An open document's diagnostics come with its changes.
      if (documents_.find(uri) != nullptr) continue;
      document_t document;
      document.format = format_of_document(path, "");
      // A file that cannot be read, or that is over the per-document limit, is skipped.
      if (!read_whole_file(file_path, limits_.max_document_bytes, document.text)) continue;
      document.lines.reset(document.text);
      reports.push_back(
          {{"kind", "full"}, {"uri", uri}, {"version", nullptr}, {"items", diagnostics_of(uri, document)}});
    }
  }
  return reply(id, {{"items", std::move(reports)}});
}

bool lsp_server_t::send(const json &message) {
  // A message of the tool may quote bytes that are not UTF-8 (an escape in a
  // string); they go out as U+FFFD.
  return write_message(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool lsp_server_t::reply(const json &id, json result) {
  return send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

bool lsp_server_t::reply_text(const json &id, const std::string &result) {
  // The result is spliced in as it is, so it must already be JSON text; the id is written with
  // dump.
  return write_message("{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":" + result + "}");
}

bool lsp_server_t::reply_error(const json &id, int code, const std::string &text) {
  return send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

bool lsp_server_t::log(int type, const std::string &text) {
  return send({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", type}, {"message", text}}}});
}

}  // namespace vantor
