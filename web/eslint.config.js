import js from "@eslint/js";
import svelte from "eslint-plugin-svelte";
import globals from "globals";
import ts from "typescript-eslint";

// The layers of the web code: shared/ lies below both pages and imports
// neither; each page reaches the other's code only through shared/. A relative
// import that climbs into a forbidden top folder fails the check.
function forbidImports(files, folders, message) {
  const regex = `^(\\.\\./)+(${folders.join("|")})(/|$)`;
  return {
    files,
    rules: { "no-restricted-imports": ["error", { patterns: [{ regex, message }] }] },
  };
}

export default ts.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...ts.configs.recommended,
  ...svelte.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  forbidImports(["shared/**"], ["overlay", "settings"], "shared/ lies below the pages."),
  forbidImports(["overlay/**"], ["settings"], "The pages share code only through shared/."),
  forbidImports(["settings/**"], ["overlay"], "The pages share code only through shared/."),
  {
    files: ["**/*.svelte", "**/*.svelte.ts"],
    languageOptions: { parserOptions: { parser: ts.parser } },
  },
);
