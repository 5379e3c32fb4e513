;;; walk_errors.el --- every message compilation mode finds in a tool's output

;; emacs --batch -Q -l scrivel.el -l walk_errors.el OUTPUT DIRECTORY RESULT
;; Reads OUTPUT into a compilation buffer whose folder is DIRECTORY, parses it
;; as compilation mode does and writes "FILE|LINE" for each message to RESULT.

(let ((output (nth 0 command-line-args-left))
      (directory (file-name-as-directory (nth 1 command-line-args-left)))
      (result (nth 2 command-line-args-left))
      (found nil))
  (setq command-line-args-left nil)
  (with-current-buffer (get-buffer-create "*compilation*")
    (setq default-directory directory)
    (insert-file-contents output)
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (let ((pos (point-min)))
      (while pos
        (let ((message (get-text-property pos 'compilation-message)))
          (when (and message (compilation--message->loc message)
                     (or (= pos (point-min))
                         (not (eq message (get-text-property (1- pos) 'compilation-message)))))
            (let* ((loc (compilation--message->loc message))
                   (file (car (compilation--loc->file-struct loc))))
              (when (car file)
                (push (format "%s|%s" (expand-file-name (car file) (cadr file))
                              (or (compilation--loc->line loc) ""))
                      found)))))
        (setq pos (next-single-property-change pos 'compilation-message)))))
  (with-temp-file result
    (dolist (line (nreverse found))
      (insert line "\n"))))
