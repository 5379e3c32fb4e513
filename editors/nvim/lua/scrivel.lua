-- scrivel-lsp in Neovim (0.7 and later): the build's own checks of .zox and
-- .mat files as you type. In init.lua:
--   require("scrivel").setup()                       -- scrivel-lsp on PATH
--   require("scrivel").setup({ cmd = { "/path/to/scrivel-lsp" } })
-- with editors/nvim (the folder holding lua/) on 'runtimepath', or loaded with
-- dofile(). Highlighting comes from the vim syntax files in syntax/.
local M = {}

-- One client per content root: the nearest folder holding a .scrivel-root
-- file, or else the nearest one beside a bin/ folder with the tool in it
-- (B/bin/NAME/scrivel reads its content root ROOT from B/ROOT).
local clients = {}

local function content_root(path)
  local folder = vim.fn.fnamemodify(path, ":p:h")
  while true do
    if vim.fn.filereadable(folder .. "/.scrivel-root") == 1
        or #vim.fn.glob(folder .. "/../bin/*/scrivel*", true, true) > 0 then
      return folder
    end
    local parent = vim.fn.fnamemodify(folder, ":h")
    if parent == folder then
      return vim.fn.getcwd()
    end
    folder = parent
  end
end

local function attach(buffer, cmd)
  local root = content_root(vim.api.nvim_buf_get_name(buffer))
  local id = clients[root]
  if id == nil or vim.lsp.get_client_by_id(id) == nil then
    id = vim.lsp.start_client({ name = "scrivel-lsp", cmd = cmd, root_dir = root })
    clients[root] = id
  end
  if id ~= nil then
    vim.lsp.buf_attach_client(buffer, id)
    -- Completion with <C-x><C-o>: keywords, include paths, attribute names.
    vim.api.nvim_buf_set_option(buffer, "omnifunc", "v:lua.vim.lsp.omnifunc")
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
