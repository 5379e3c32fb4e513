-- Opens each file given in SCRIVEL_FILES (";"-separated) with scrivel-lsp
-- attached, waits for its diagnostics, applies the fix given after each
-- file (line from 1, new text, separated by "|"), waits again, and writes
-- what Neovim shows to SCRIVEL_RESULT as JSON.
local scrivel = require("scrivel")
scrivel.setup({ cmd = { os.getenv("SCRIVEL_LSP") } })

local function shown(buffer)
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    table.insert(found, { d.lnum + 1, d.message, d.severity, d.source })
  end
  table.sort(found, function(a, b) return a[1] < b[1] end)
  return found
end

local function wait_for(buffer, count)
  vim.wait(20000, function() return #vim.diagnostic.get(buffer) == count end, 20)
  -- A little longer: a late extra diagnostic must show too.
  vim.wait(300)
  return shown(buffer)
end

local results = {}
for entry in string.gmatch(os.getenv("SCRIVEL_FILES"), "[^;]+") do
  local path, fix_line, fix_text, before, after = entry:match("^(.-)|(%d+)|(.-)|(%d+)|(%d+)$")
  vim.cmd("edit " .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  local first = wait_for(buffer, tonumber(before))
  local line = tonumber(fix_line)
  vim.api.nvim_buf_set_lines(buffer, line - 1, line, false, { fix_text })
  local second = wait_for(buffer, tonumber(after))
  table.insert(results, { path = path, filetype = vim.bo.filetype, before = first, after = second })
end
local file = io.open(os.getenv("SCRIVEL_RESULT"), "w")
file:write(vim.fn.json_encode(results))
file:close()
vim.cmd("qa!")
