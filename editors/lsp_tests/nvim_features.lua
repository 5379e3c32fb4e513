-- Opens each request of SCRIVEL_REQUESTS (a JSON list of {path, method,
-- line, character}) with scrivel-lsp attached through the scrivel module,
-- asks the server through Neovim's own client and writes the results to
-- SCRIVEL_RESULT as JSON.
local scrivel = require("scrivel")
scrivel.setup({ cmd = { os.getenv("SCRIVEL_LSP") } })

local results = {}
for _, ask in ipairs(vim.fn.json_decode(os.getenv("SCRIVEL_REQUESTS"))) do
  vim.cmd("edit " .. vim.fn.fnameescape(ask.path))
  local buffer = vim.api.nvim_get_current_buf()
  vim.wait(20000, function() return #vim.lsp.buf_get_clients(buffer) > 0 end, 20)
  local place = { line = ask.line, character = ask.character }
  local params = {
    textDocument = vim.lsp.util.make_text_document_params(),
    position = place,
    range = { start = place, ["end"] = place },
    context = { diagnostics = {} },
  }
  local answers = vim.lsp.buf_request_sync(buffer, ask.method, params, 20000) or {}
  local found = vim.NIL
  for _, answer in pairs(answers) do
    found = answer.result or vim.NIL
  end
  table.insert(results, found)
end
-- The client set completion up for the buffer.
table.insert(results, vim.bo.omnifunc)
local file = io.open(os.getenv("SCRIVEL_RESULT"), "w")
file:write(vim.fn.json_encode(results))
file:close()
vim.cmd("qa!")
