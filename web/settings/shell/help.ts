// The rows of the keyboard shortcuts dialog.
export const SHORTCUT_ROWS: readonly { keys: string; description: string }[] = [
  { keys: "Tab / Shift+Tab", description: "Move between controls" },
  { keys: "Space / Enter", description: "Activate focused button" },
  { keys: "1 – 4", description: "Jump to trail tab 1–4" },
  { keys: "R", description: "Randomize current bundle" },
  { keys: "Ctrl+R", description: "Reset current trail to defaults" },
  { keys: "Ctrl+Shift+R", description: "Reset all trails to defaults" },
  { keys: "Ctrl+Z", description: "Undo last change" },
  { keys: "Ctrl+Shift+Z", description: "Redo last undone change" },
  { keys: "H", description: "Toggle this help overlay" },
  { keys: "Esc", description: "Close this help overlay" },
];

export const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';
