;;; scrivel.el --- scrivel's messages in compilation mode  -*- lexical-binding: t -*-

;; M-x compile with "scrivel-build B/bin/<name>/scrivel ROOT -k 0", then
;; M-g n walks the tool's messages to their files and lines. Paths are
;; relative to the content root: scrivel-build says which one it enters,
;; and compilation mode follows it; for the tool run directly, compile from
;; the content root.

(require 'compile)

(dolist (entry
         '((scrivel-line
            ;; *** ERROR *** : [ROOT] PATH(LINE): message
            "^\\*\\*\\* \\(?:ERROR\\|\\(WARNING\\)\\) \\*\\*\\* : \\[[^]\n]*\\] \\(.+?\\)(\\([0-9]+\\)): "
            2 3 nil (1))
           (scrivel-file
            ;; *** ERROR *** : PATH: message (a file that failed as a whole)
            "^\\*\\*\\* \\(?:ERROR\\|\\(WARNING\\)\\) \\*\\*\\* : \\([^[< \n][^\n]*?\\): "
            2 nil nil (1))))
  (setq compilation-error-regexp-alist-alist
        (cons entry (assq-delete-all (car entry) compilation-error-regexp-alist-alist)))
  (add-to-list 'compilation-error-regexp-alist (car entry)))

(provide 'scrivel)
;;; scrivel.el ends here
