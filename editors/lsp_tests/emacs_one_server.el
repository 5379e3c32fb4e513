;;; emacs_one_server.el --- eglot's servers for files of one content root  -*- lexical-binding: t -*-

;; Opens each file of SCRIVEL_FILES (";"-separated) under eglot and writes to
;; SCRIVEL_RESULT, as JSON, the number of servers and each server's root.

(require 'eglot)
(require 'json)
(add-to-list 'load-path (getenv "SCRIVEL_EMACS"))
(require 'scrivel-mode)
(setq scrivel-lsp-program (getenv "SCRIVEL_LSP"))

(let (servers)
  (dolist (path (split-string (getenv "SCRIVEL_FILES") ";" t))
    (with-current-buffer (find-file-noselect path)
      ;; eglot-ensure waits for a command loop that batch mode lacks;
      ;; eglot itself reuses the server of the buffer's project.
      (let ((running (eglot-current-server)))
        (unless running (apply #'eglot (eglot--guess-contact))))
      (cl-pushnew (eglot-current-server) servers)))
  (with-temp-file (getenv "SCRIVEL_RESULT")
    (insert (json-encode (vconcat (mapcar (lambda (server) (project-root (eglot--project server)))
                                          servers)))))
  (kill-emacs 0))
