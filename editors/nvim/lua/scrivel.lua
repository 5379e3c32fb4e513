-- scrivel-lsp in Neovim (0.7 and later): the build's own checks of .zox and
-- .mat files as you type. In init.lua:
--   require("scrivel").setup()                       -- scrivel-lsp on PATH
--   require("scrivel").setup({ cmd = { "/path/to/scrivel-lsp" } })
-- with editors/nvim (the folder holding lua/) on 'runtimepath', or loaded with
-- dofile(). Highlighting comes from the vim syntax files in syntax/.
local M = {}

local client_id = nil

local function attach(buffer, cmd)
  if client_id == nil or vim.lsp.get_client_by_id(client_id) == nil then
    client_id = vim.lsp.start_client({
      name = "scrivel-lsp",
      cmd = cmd,
      root_dir = vim.fn.getcwd(),
    })
  end
  if client_id ~= nil then
    vim.lsp.buf_attach_client(buffer, client_id)
  end
end

function M.setup(options)
  options = options or {}
  local cmd = options.cmd or { "scrivel-lsp" }
  local group = vim.api.nvim_create_augroup("scrivel", { clear = true })
  -- Set, not setfiletype: the built-in detection takes .mat for another
  -- format, and older Neovims have no vim.filetype.add.
  vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, {
    group = group,
    pattern = "*.zox",
    command = "set filetype=zox",
  })
  vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, {
    group = group,
    pattern = "*.mat",
    command = "set filetype=mat",
  })
  vim.api.nvim_create_autocmd("FileType", {
    group = group,
    pattern = { "zox", "mat" },
    callback = function(event)
      attach(event.buf, cmd)
    end,
  })
end

return M
