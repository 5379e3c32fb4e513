#include <cstdio>
#include <new>

#include "tools/conv/scrivel/process.h"
#include "tools/lsp/client_stream.h"
#include "tools/lsp/lsp_server.h"
#include "tools/lsp/message_framing.h"

namespace {

// Serves one client over standard input and output until it says exit or
// goes away. Answers the process's exit code.
int serve() {
  vantor::server_limits_t limits;
  vantor::lsp_server_t server(limits);
  vantor::message_reader_t reader(limits.max_message_bytes);
  std::string body;
  while (!server.exit_requested()) {
    uint64_t size = 0;
    bool ok = true;
    switch (reader.read(body, size)) {
      case vantor::frame_result_t::message: ok = server.handle(body); break;
      case vantor::frame_result_t::too_big: ok = server.refuse_message(size); break;
      case vantor::frame_result_t::bad_header:
        ok = server.log_unreadable("A message header without a valid Content-Length was skipped.");
        break;
      case vantor::frame_result_t::end:
        std::fprintf(stderr, "scrivel-lsp: the client closed the connection without exit.\n");
        return 1;
      case vantor::frame_result_t::cut:
        std::fprintf(stderr, "scrivel-lsp: the client went away in the middle of a message.\n");
        return 1;
    }
    // Changes that came together are checked once, when no more are waiting.
    if (ok && !reader.more_waiting()) ok = server.publish_changed();
    // A large body is not kept between messages.
    if (body.capacity() > (size_t(1) << 20)) std::string().swap(body);
    if (!ok) {
      std::fprintf(stderr, "scrivel-lsp: the client no longer reads; stopping.\n");
      return 1;
    }
  }
  return server.exit_code();
}

}  // namespace

int main() {
  vantor::client_stream_startup();
  // The message system and the core services as the tool has them, without
  // the tool's console: the parse messages go to the client.
  vantor::process_services_t services;
  services.tool = false;
  vantor::process_startup(services);
  int code;
  // The JSON library and the standard containers throw when memory runs
  // out; that ends the server with a message, not an abort.
  try {
    code = serve();
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "scrivel-lsp: out of memory.\n");
    code = 1;
  }
  vantor::process_shutdown();
  return code;
}
